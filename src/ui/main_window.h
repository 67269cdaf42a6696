#pragma once
#include <QMainWindow>

namespace kalvor::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace kalvor::ui
