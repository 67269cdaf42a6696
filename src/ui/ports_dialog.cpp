/*
 * Lets the user pick a device path for each of the four Comm ports. Each row has a list of
 * detected serial devices, the virtual controller and an "Other path" entry, a line edit holding
 * the path actually used, and a note on access to that path. Picking a list entry copies its path
 * into the edit, and choices() reads the edits, not the lists. enableProbe adds a button that asks
 * the named devices on a worker thread: it releases the line with holdLine(false) beforehand and
 * takes it back with holdLine(true) on the window's thread afterwards.
 */
#include "ui/ports_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include "board/posix_board_port.h"

#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor::ui {

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QString accessNote(const SerialDevice& d)
{
    // Access is checked first, so a device the user may open never shows a group hint.
    if (d.mayOpen)
        return QStringLiteral("you may open it");
    if (!d.joinGroup.empty())
        return QStringLiteral("no access: join the group %1").arg(qs(d.joinGroup));
    return QStringLiteral("no access");
}

// A USB adapter shows up twice, as its stable /dev/serial/by-id name and as
// the tty that name points at: it is offered once, by the stable name (its
// label gives the tty beside it).
std::vector<SerialDevice> pickableDevices(std::vector<SerialDevice> devices)
{
    // Gathers every path that a stable name points at.
    std::vector<std::string> named;
    for (const SerialDevice& d : devices)
        if (!d.target.empty())
            named.push_back(d.target);
    // Drops an entry only when it has no target of its own and its label is one of those paths.
    // For example, if a by-id entry points at "ttyUSB0" and a plain entry is labelled "ttyUSB0",
    // the plain one goes.
    std::erase_if(devices, [&](const SerialDevice& d) {
        return d.target.empty() && std::find(named.begin(), named.end(), d.label) != named.end();
    });
    return devices;
}

// The entry standing for `path`: the same path, or a name of the same device
// (a ports.ini written with the tty name finds the adapter's stable name).
int entryFor(const QComboBox* list, const QString& path)
{
    // An exact match wins. An empty path stops here, so it never reaches the canonical comparison
    // below.
    const int same = list->findData(path);
    if (same >= 0 || path.isEmpty())
        return same;
    // canonicalFilePath resolves links and is empty for a path that does not exist now, so a
    // missing device matches nothing. Entries whose data does not start with '/', such as the
    // virtual controller and "Other path", are skipped.
    const QString device = QFileInfo(path).canonicalFilePath();
    for (int i = 0; i < list->count(); ++i) {
        const QString item = list->itemData(i).toString();
        if (!device.isEmpty() && item.startsWith('/') && QFileInfo(item).canonicalFilePath() == device)
            return i;
    }
    // With -1, the caller selects the last entry, "Other path".
    return -1;
}

} // namespace

PortsDialog::PortsDialog(const std::string& configDir, const std::string& devRoot, QWidget* parent) : QDialog(parent)
{
    setObjectName("serialPortsDialog");
    setWindowTitle(QStringLiteral("Serial Ports"));
    // The devices are listed once, when the dialog is built, and all four lists share that one
    // snapshot.
    const std::vector<SerialDevice> devices = pickableDevices(listSerialDevices(devRoot));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < 4; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("deviceList%1").arg(i + 1));
        for (const SerialDevice& d : devices) {
            QString text = qs(d.label);
            if (!d.target.empty())
                text += QStringLiteral(" (%1)").arg(qs(d.target));
            text += QStringLiteral("  -  ") + accessNote(d);
            list->addItem(text, qs(d.path));
        }
        // These two entries always come last, so count() - 1 is always "Other path".
        list->addItem(QStringLiteral("virtual  -  the built-in virtual controller"), QString(kVirtualDevice));
        list->addItem(QStringLiteral("Other path (type it below)"), QString());
        auto* path = new QLineEdit(this);
        path->setObjectName(QStringLiteral("devicePathBox%1").arg(i + 1));
        // Row i edits the stored device of port i + 1; row 0 is Comm1.
        path->setText(qs(portDevice(configDir, i + 1)));
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("accessNote%1").arg(i + 1));
        const int found = entryFor(list, path->text());
        // A stored path that matches no entry selects "Other path", while the edit keeps the
        // stored text unchanged.
        list->setCurrentIndex(found >= 0 ? found : list->count() - 1);
        // activated fires only on the user's choice, not on the setCurrentIndex above, so opening
        // the dialog never overwrites a stored path. lists_[i] and paths_[i] are filled below,
        // before any click can arrive.
        connect(list, &QComboBox::activated, this, [this, i](int row) {
            const QString device = lists_[i]->itemData(row).toString();
            if (!device.isEmpty())
                paths_[i]->setText(device);
            else
                paths_[i]->setFocus();
        });
        // This also fires when picking an entry sets the text, so the note follows the list.
        connect(path, &QLineEdit::textChanged, this, [this, i] { showAccess(i); });
        // Each port takes two grid rows: its name and list on the first, its edit and note on the
        // second. Comm3 therefore uses rows 4 and 5.
        grid->addWidget(new QLabel(QStringLiteral("Comm%1").arg(i + 1), this), 2 * i, 0);
        grid->addWidget(list, 2 * i, 1);
        grid->addWidget(path, 2 * i + 1, 1);
        grid->addWidget(note, 2 * i + 1, 2);
        lists_[i] = list;
        paths_[i] = path;
        notes_[i] = note;
        // The text was set before textChanged was connected, so the first note is written here.
        showAccess(i);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Even with no device found, each list still offers the virtual controller and "Other path".
    if (devices.empty())
        layout->addWidget(new QLabel(QStringLiteral("No USB serial device is connected."), this));
    layout->addLayout(grid);
    // The button stays hidden until enableProbe shows it.
    probe_ = new QPushButton(QStringLiteral("Ask the boards"), this);
    probe_->setObjectName("probeButton");
    probe_->hide();
    probeResult_ = new QLabel(this);
    probeResult_->setObjectName("probeResult");
    probeResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(probe_, 0, Qt::AlignLeft);
    layout->addWidget(probeResult_);
    layout->addWidget(buttons);
}

PortsDialog::~PortsDialog()
{
    // A std::thread destroyed while still joinable ends the program, so closing the dialog waits
    // for a running probe.
    if (prober_.joinable())
        prober_.join();
}

void PortsDialog::enableProbe(int baud, std::function<void(bool)> holdLine)
{
    probe_->show();
    connect(probe_, &QPushButton::clicked, this, [this, baud, holdLine] {
        // The button is re-enabled only by the queued reply, which a thread sends as its last
        // step. This join therefore waits at most for that thread to return.
        if (prober_.joinable())
            prober_.join();
        std::vector<std::pair<int, std::string>> devices;
        for (int i = 0; i < 4; ++i) {
            // The probe reads the edits, trimmed. Empty paths and the virtual controller are left
            // out, and each path keeps its port number for the report.
            const std::string path = paths_[i]->text().trimmed().toStdString();
            if (!path.empty() && path != kVirtualDevice)
                devices.emplace_back(i + 1, path);
        }
        probe_->setEnabled(false);
        probeResult_->setText(QStringLiteral("Asking..."));
        // The line is released before the thread opens any device. holdLine(true) in the reply
        // comes before the check on self, so the line is taken back even when the dialog is gone.
        holdLine(false);
        QPointer<PortsDialog> self(this);
        // The thread gets copies of the port list and the callback and builds its text alone; it
        // touches no widget.
        prober_ = std::thread([self, baud, devices, holdLine] {
            QString text;
            for (const auto& [port, path] : devices) {
                // Boards that reset when their port opens listen after about 2 s.
                text += QStringLiteral("Comm%1: %2\n").arg(port).arg(qs(board::probeDevice(path, baud, 2000)));
            }
            QMetaObject::invokeMethod(
                self,
                [self, text, holdLine] {
                    holdLine(true);
                    if (!self)
                        return;
                    // An empty report, as when all four paths are blank or virtual, reads "No
                    // device to ask."
                    self->probeResult_->setText(text.trimmed().isEmpty() ? QStringLiteral("No device to ask.")
                                                                         : text.trimmed());
                    self->probe_->setEnabled(true);
                },
                Qt::QueuedConnection);
        });
    });
}

void PortsDialog::showAccess(int i)
{
    const QString path = paths_[i]->text().trimmed();
    QString note;
    // The virtual controller gets a fixed note, and an empty path clears the note. Any other path
    // is inspected now, so a device unplugged since the dialog opened reads "no such device now".
    if (path == kVirtualDevice) {
        note = QStringLiteral("virtual controller");
    } else if (!path.isEmpty()) {
        bool present = false;
        const SerialDevice d = inspectDevice(path.toStdString(), &present);
        note = present ? accessNote(d) : QStringLiteral("no such device now");
    }
    notes_[i]->setText(note);
}

PortChoices PortsDialog::choices() const
{
    PortChoices c;
    // Entry i is port i + 1's path, trimmed; it is empty when left blank, and the virtual
    // controller's path is kept as it stands.
    for (int i = 0; i < 4; ++i)
        c[i] = paths_[i]->text().trimmed().toStdString();
    return c;
}

} // namespace kalvor::ui
