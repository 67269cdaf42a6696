// Every text of the main window and the Servo Captions dialog fits where the
// layout puts it, with the demo robot's captions; run at the default scale
// and at QT_SCALE_FACTOR=1.5.
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include "app/editor_state.h"
#include "support/main_window_fixture.h"
#include "ui/captions_dialog.h"
#include "ui/grid_view.h"
#include "ui/plain_text.h"

using namespace kalvor;

namespace {

const std::array<std::string, 8> kCaptions = {"Base",     "Shoulder",  "Elbow", "Wrist",
                                              "Gripper",  "Head pan",  "Head tilt", "Tail"};

// The texts in `window` that are cut: by their own width, or by the edge of
// the group box or window they stand in.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->objectName() == "statusText" || w->objectName() == "statusTime")
            continue;
        QString text;
        int need = 0;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            text = l->text();
            need = l->fontMetrics().horizontalAdvance(text);
            if (need > l->contentsRect().width())
                cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(need).arg(l->contentsRect().width());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            if (b->sizeHint().width() > b->width())
                cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(b->sizeHint().width()).arg(b->width());
        } else {
            continue;
        }
        // Cut off by the right or bottom edge of the frame it stands in.
        QWidget* parent = w->parentWidget();
        const QRect inside = parent ? parent->contentsRect() : QRect();
        if (parent && (w->geometry().right() > inside.right() || w->geometry().bottom() > inside.bottom()))
            cut << QStringLiteral("%1 (past its frame)").arg(text);
    }
    return cut;
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowTextsFit()
    {
        test::MainWindowFixture f(false);
        for (int k = 0; k < 8; ++k) {
            f.s.view.servoLabels[k] = kCaptions[k];
            f.s.grid.setCell(4 + k, 0, kCaptions[k]);
        }
        f.w->refresh();
        const QStringList cutMain = cutTexts(f.w.get());
        QVERIFY2(cutMain.isEmpty(), qPrintable(cutMain.join(", ")));

        // The captions under "Move" and the grid's row headers: each reads
        // apart from the others, and a shortened one is whole in its tooltip.
        QStringList labels, headers;
        ui::GridView* grid = f.w->grid();
        for (int k = 0; k < 8; ++k) {
            auto* l = f.w->findChild<QLabel*>(QStringLiteral("servoLabel%1").arg(k));
            labels << l->text();
            QCOMPARE(l->toolTip(), ui::plainToolTip(QString::fromStdString(kCaptions[k])));
            const QString shown = grid->shownText(4 + k, 0);
            QVERIFY2(QFontMetrics(grid->shownFont(4 + k, 0)).horizontalAdvance(shown) <= grid->colWidth(0) - 4,
                     qPrintable(shown));
            headers << shown;
        }
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), 8);
        QCOMPARE(QSet<QString>(headers.begin(), headers.end()).size(), 8);
        // Short captions are not shortened.
        QCOMPARE(labels[0], QString("Base"));
        QCOMPARE(headers[0], QString("Base"));
        QCOMPARE(headers[1], QString("Shoulder"));
        QCOMPARE(headers[6], QString("Head tilt"));
    }

    void captionsDialogTextsFit()
    {
        test::MainWindowFixture f(false);
        for (int k = 0; k < 8; ++k)
            f.s.robot.atRow(kFirstServoRow + k).caption = kCaptions[k];
        ui::CaptionsDialogWidget dialog(f.s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList cutDialog = cutTexts(&dialog);
        QVERIFY2(cutDialog.isEmpty(), qPrintable(cutDialog.join(", ")));
        QStringList previews;
        for (int k = 0; k < 8; ++k)
            previews << dialog.findChild<QLabel*>(QStringLiteral("captionPreview%1").arg(k))->text();
        QCOMPARE(QSet<QString>(previews.begin(), previews.end()).size(), 8);
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
