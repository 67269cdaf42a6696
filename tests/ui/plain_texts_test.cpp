// Texts that come from files and from the user, on the real widgets: shown
// literally wherever they appear, never taken as markup, and the notes keep
// every byte.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "app/editor_state.h"
#include "support/fake_line.h"
#include "support/main_window_fixture.h"
#include "support/scripted_prompter.h"
#include "ui/captions_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"

using namespace kalvor;

class PlainTextsTest : public QObject {
    Q_OBJECT

    // What the user sees of a text Qt shows in `format`: Qt renders markup
    // only when it takes the text as rich text.
    static QString seen(const QString& text, Qt::TextFormat format)
    {
        const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
        if (!rich)
            return text;
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }

    static QLabel* labelOf(QWidget* w, const QString& name)
    {
        auto* l = w->findChild<QLabel*>(name);
        if (!l)
            qFatal("no label %s", qPrintable(name));
        return l;
    }

    struct Fixture : test::MainWindowFixture {
        Fixture() : MainWindowFixture(false, "/nonexistent/kalvor-ui-texts") {}
    };

    const std::vector<std::string> captions = {"<h1>BIG", "<img src=/usr/share/pixmaps/debian-logo.png>",
                                               "a  <b>b</b> &amp;"};

private slots:
    void captionsAndStatusShowMarkupAsText()
    {
        Fixture f;
        for (std::size_t i = 0; i < captions.size(); ++i)
            f.s.view.servoLabels[i] = captions[i];
        f.s.view.servoLabels[4] = "";
        f.s.view.status = "Data file /tmp/<i>x</i>.KLV Opened.";
        f.w->refresh();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            QLabel* l = labelOf(f.w.get(), QStringLiteral("servoLabel%1").arg(i));
            QCOMPARE(seen(l->text(), l->textFormat()), l->text());
            QCOMPARE(seen(l->toolTip(), Qt::AutoText), QString::fromStdString(captions[i]));
        }
        QVERIFY(labelOf(f.w.get(), "servoLabel4")->toolTip().isEmpty()); // no caption, no tooltip
        QLabel* status = labelOf(f.w.get(), "statusText");
        QCOMPARE(seen(status->text(), status->textFormat()), QString("Data file /tmp/<i>x</i>.KLV Opened."));

        // The captions dialog's labels.
        for (std::size_t i = 0; i < captions.size(); ++i)
            f.s.robot.atRow(kFirstServoRow + static_cast<int>(i)).caption = captions[i];
        ui::CaptionsDialogWidget dialog(f.s);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            QLabel* l = labelOf(&dialog, QStringLiteral("captionPreview%1").arg(i));
            QCOMPARE(seen(l->text(), l->textFormat()), l->text());
            QCOMPARE(seen(l->toolTip(), Qt::AutoText), QString::fromStdString(captions[i]));
        }

        // Message boxes name files and ports.
        ui::QtPrompter prompter(f.w.get());
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                shown = seen(box->text(), box->textFormat());
                box->accept();
            }
        });
        prompter.messageBox({MsgIcon::Exclamation, "Error!", captions[1], MsgButtons::Ok, MsgAnswer::Ok});
        QCOMPARE(shown, QString::fromStdString(captions[1]));
    }

    // A NUL in the notes (as a file may hold it) is neither hidden nor lost
    // when the user types on.
    void notesKeepANulByte()
    {
        Fixture f;
        f.s.view.notes = std::string("before\0after\r\nend", 17);
        f.w->refresh();
        auto* box = f.w->findChild<QPlainTextEdit*>("notesBox");
        QCOMPARE(box->toPlainText(), QString::fromUtf8("before\0after\nend", 16));
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, "X");
        QCOMPARE(f.s.view.notes, std::string("before\0after\r\nendX", 18));
    }
};

QTEST_MAIN(PlainTextsTest)
#include "plain_texts_test.moc"
