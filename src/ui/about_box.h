#pragma once
#include <QDialog>

namespace kalvor::ui {

// "About Kalvor 2.0": picture, description, two coloured rules, contact, OK.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace kalvor::ui
