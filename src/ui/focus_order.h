#pragma once
// Keyboard focus as desktop users expect it: Tab follows the window's
// reading order, and a pair of option buttons is one Tab stop (the chosen
// one) with the arrow keys choosing between them.
#include <QObject>
#include <initializer_list>

class QRadioButton;
class QWidget;

namespace kalvor::ui {

// Tab goes from each widget to the next in `order`.
void chainTabOrder(std::initializer_list<QWidget*> order);

// The buttons mirror a state kept elsewhere, so they are not exclusive in
// Qt's sense (a refused choice must be able to show neither); this gives
// them the keyboard behaviour of an exclusive pair all the same.
class OptionPairKeys : public QObject {
    Q_OBJECT
public:
    OptionPairKeys(QRadioButton* first, QRadioButton* second, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only the chosen button (the first when neither is) takes Tab.
    void updateTabStop();

    QRadioButton* first_;
    QRadioButton* second_;
};

} // namespace kalvor::ui
