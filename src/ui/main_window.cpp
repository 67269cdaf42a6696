#include "ui/main_window.h"

namespace kalvor::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Kalvor 2.0 - SSC Data Sending Environment");
}

} // namespace kalvor::ui
