/*
 * Shows the servo captions form as a modal Qt dialog. The form's state lives in d_, loaded from
 * the editor state, and every edit in a caption box goes through editCaption before the preview
 * labels are refitted. OK hands the form to acceptCaptions and then closes; Cancel, Escape and the
 * close box all reach reject, which calls cancelCaptions first.
 */
#include "ui/captions_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/editor_state.h"
#include "ui/plain_text.h"
#include "ui/text_fit.h"
#include "ui/twips.h"

namespace kalvor::ui {

CaptionsDialogWidget::CaptionsDialogWidget(EditorState& s, QWidget* parent)
    : QDialog(parent), s_(s), d_(loadCaptionsForm(s))
{
    setObjectName("captionsDialog");
    setWindowTitle(QString::fromUtf8(d_.title.c_str()));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Room for the whole frame below the title bar.
    setFixedSize(tw(4935 - 120), tw(240 + 3375 + 180));

    auto* frame = new QGroupBox("Servos Caption", this);
    frame->setObjectName("captionsFrame");
    frame->setGeometry(tw(240), tw(240), tw(2415), tw(3375));
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(frame);
        label->setObjectName(QString("captionPreview%1").arg(i));
        showPlainText(label);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(tw(30), tw(360 + 360 * i) - 3, tw(420), tw(255) + 4);

        captionPreviews_[i] = label;

        auto* edit = new QLineEdit(fromCore(d_.captions[i]), frame);
        edit->setObjectName(QString("captionBox%1").arg(i));
        edit->setGeometry(tw(480), tw(240 + 360 * i), tw(1815), tw(375));
        captionBoxes_[i] = edit;
        // The index is captured so that each box reports which caption changed.
        connect(edit, &QLineEdit::textChanged, this, [this, i] { boxChanged(i); });
    }

    showPreviews();

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    ok->setGeometry(tw(3000), tw(360), tw(1695), tw(375));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    cancel->setGeometry(tw(3000), tw(840), tw(1695), tw(375));
    // Enter anywhere presses OK, as in the other dialogs; Esc is Cancel.
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        acceptCaptions(s_, d_);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &CaptionsDialogWidget::reject);
}

void CaptionsDialogWidget::boxChanged(int index)
{
    QLineEdit* edit = captionBoxes_[index];
    const std::string typed = edit->text().toStdString();
    const std::string clean = editCaption(d_, index, typed);
    if (clean != typed) {
        // A pasted TAB or double quote is taken out of the box at once.
        const int cursor = edit->cursorPosition();
        // Blocking the box's signals keeps setText from firing textChanged and calling boxChanged
        // again.
        const QSignalBlocker block(edit);
        const QString shown = fromCore(clean);
        edit->setText(shown);
        // The cursor is clamped to the shorter text: with "ab" plus a pasted TAB typed, the cursor
        // is at 3 while the clean "ab" has length 2, so it lands at 2.
        edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(shown.size())));
    }
    showPreviews();
}

void CaptionsDialogWidget::showPreviews()
{
    QStringList texts;
    for (const std::string& label : d_.servoLabels)
        texts << fromCore(label);
    // All eight labels are fitted together from d_.servoLabels, so the previews follow the form's
    // labels rather than the raw box text.
    showFittedColumn({captionPreviews_.begin(), captionPreviews_.end()}, texts);
}

void CaptionsDialogWidget::reject()
{
    cancelCaptions(d_);
    QDialog::reject();
}

void showCaptionsDialog(EditorState& s, QWidget* parent)
{
    // exec blocks until the dialog closes, so the caller sees the outcome of OK or Cancel when
    // this returns.
    CaptionsDialogWidget dialog(s, parent);
    dialog.exec();
}

} // namespace kalvor::ui
