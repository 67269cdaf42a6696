#pragma once
// Configuration > Serial Ports...: which device each of Comm1..Comm4 is.
// Each port offers the serial devices present (readable names first), the
// virtual controller, or a path typed by hand.
#include <QDialog>
#include <array>
#include <functional>
#include <thread>

#include "desktop/ports_ini_writer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvor::ui {

class PortsDialog : public QDialog {
    Q_OBJECT
public:
    // devRoot stands for /dev (tests give a folder of their own).
    PortsDialog(const std::string& configDir, const std::string& devRoot, QWidget* parent = nullptr);

    ~PortsDialog() override;

    PortChoices choices() const;

    // "Ask the boards": which of the chosen devices run our firmware, with
    // its version, baud rate and show. The editor's own line is let go while
    // the boards are asked (holdLine(false)) and taken back after (true).
    void enableProbe(int baud, std::function<void(bool)> holdLine);
    QPushButton* probeButton() const { return probe_; }
    QLabel* probeResult() const { return probeResult_; }
    QComboBox* deviceList(int commPort) const { return lists_[commPort - 1]; }
    QLineEdit* pathBox(int commPort) const { return paths_[commPort - 1]; }

private:
    void showAccess(int index);

    std::array<QComboBox*, 4> lists_{};
    std::array<QLineEdit*, 4> paths_{};
    std::array<QLabel*, 4> notes_{};
    QPushButton* probe_ = nullptr;
    QLabel* probeResult_ = nullptr;
    std::thread prober_;
};

} // namespace kalvor::ui
