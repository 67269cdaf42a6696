#pragma once
// Configuration > Serial Ports...: which device each of Comm1..Comm4 is.
// Each port offers the serial devices present (readable names first), the
// virtual controller, or a path typed by hand.
#include <QDialog>
#include <array>

#include "desktop/ports_ini_writer.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kalvor::ui {

class PortsDialog : public QDialog {
    Q_OBJECT
public:
    // devRoot stands for /dev (tests give a folder of their own).
    PortsDialog(const std::string& configDir, const std::string& devRoot, QWidget* parent = nullptr);

    PortChoices choices() const;
    QComboBox* deviceList(int commPort) const { return lists_[commPort - 1]; }
    QLineEdit* pathBox(int commPort) const { return paths_[commPort - 1]; }

private:
    void showAccess(int index);

    std::array<QComboBox*, 4> lists_{};
    std::array<QLineEdit*, 4> paths_{};
    std::array<QLabel*, 4> notes_{};
};

} // namespace kalvor::ui
