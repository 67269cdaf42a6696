/*
 * Builds a fixed-size white information dialog by hand with absolute positions: a picture at the
 * left, grey description text beside it, two coloured rules across the width, a bold contact
 * paragraph, and an OK button that closes it through accept.
 */
#include "ui/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/pictures.h"
#include "ui/twips.h"

namespace kalvor::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About Kalvor 2.0");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(tw(6690), tw(4545));
    // Auto-filling with a white Window colour paints the whole dialog white instead of the style's
    // usual background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setPixmap(kalvorPicture(QSize(96, 96)));
    picture->setGeometry(16, 12, 96, 96);

    auto* description = new QLabel(this);
    description->setWordWrap(true);
    description->setText("Kalvor 2.0 - SSC Data Sending Environment\n\n"
                         "Version for Windows 95 and later desktops.\n"
                         "Composes servo motion sequences and sends their data to the SSC serial servo "
                         "controller.");
    description->setStyleSheet("color: rgb(110, 110, 110);");
    // Starting at x 128 and 144 px narrower than the dialog leaves a 16 px right margin, the same
    // as the picture's left margin.
    description->setGeometry(128, 12, width() - 144, 110);

    // Each rule is a 5 px tall frame filled with its palette's Window colour; at 132 and 141 they
    // leave a 4 px gap between them.
    auto rule = [this](int y, const QColor& c) {
        auto* line = new QFrame(this);
        line->setGeometry(8, y, width() - 16, 5);
        line->setAutoFillBackground(true);
        QPalette lp = line->palette();
        lp.setColor(QPalette::Window, c);
        line->setPalette(lp);
    };
    rule(132, QColor(0, 160, 0));
    rule(141, QColor(240, 210, 0));

    auto* contact = new QLabel(this);
    contact->setWordWrap(true);
    contact->setText("Made by hobbyists for hobbyists building small robots. Questions, ideas and bug "
                     "reports are welcome through the project's issue tracker.");
    QFont bold = contact->font();
    bold.setBold(true);
    contact->setFont(bold);
    contact->setGeometry(16, 158, width() - 32, 70);

    auto* okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    // 84 by 28 placed at width minus 100 and height minus 44 keeps a 16 px margin at the right and
    // bottom.
    okButton->setGeometry(width() - 100, height() - 44, 84, 28);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kalvor::ui
