/*
 * Puts the application's Prompter and Clipboard interfaces onto Qt. Message-box requests become a
 * QMessageBox, and its result is turned back into MsgAnswer. File requests go through one shared
 * QFileDialog routine, and the chosen name returns as bytes. Filter strings are converted from the
 * pipe-separated form into Qt name filters. The clipboard is read and written as UTF-8 text.
 */
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/file_names.h"

namespace kalvor::ui {

// Takes the filter as description|patterns pairs. "Kalvor files|*.KLV|All files|*.*" becomes
// "Kalvor files (*.KLV)" and "All files (*.*)". A trailing description with no patterns after it
// is dropped.
QStringList qtNameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates the patterns within one filter by spaces, so "*.a;*.b" becomes "*.a *.b".
        patterns.replace(';', ' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
}

MsgAnswer QtPrompter::messageBox(const MessageBoxRequest& r)
{
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromUtf8(r.title.c_str()));
    // Texts break lines with CR, which Qt would not show as a break.
    QString text = QString::fromUtf8(r.text.c_str());
    // CR LF pairs are replaced before lone CRs. The other order would turn each pair into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Texts name files, ports and captions: never taken as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (r.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    if (r.buttons == MsgButtons::SaveDiscardCancel) {
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(r.defaultButton == MsgAnswer::Save          ? QMessageBox::Save
                                 : r.defaultButton == MsgAnswer::Discard ? QMessageBox::Discard
                                                                         : QMessageBox::Cancel);
        // Escape and the window's close button give Cancel, and any result other than Save or
        // Discard maps to Cancel as well.
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Save: return MsgAnswer::Save;
        case QMessageBox::Discard: return MsgAnswer::Discard;
        default: return MsgAnswer::Cancel;
        }
    }
    if (r.buttons == MsgButtons::RestoreDiscard) {
        // Restore is a custom button, so exec() cannot identify it. The answer is therefore taken
        // from clickedButton(), and anything other than Restore counts as Discard.
        QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(QMessageBox::Discard);
        box.setDefaultButton(r.defaultButton == MsgAnswer::Restore ? restore : discard);
        box.exec();
        return box.clickedButton() == restore ? MsgAnswer::Restore : MsgAnswer::Discard;
    }
    if (r.buttons == MsgButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(r.defaultButton == MsgAnswer::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Only an Ok click returns Ok. With a single Ok button, a closed box still comes back as
    // Cancel.
    return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

std::optional<std::string> QtPrompter::fileDialog(const FileDialogRequest& r, bool save)
{
    QFileDialog dialog(parent_, QString::fromUtf8(r.title.c_str()));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(r.filter);
    dialog.setNameFilters(filters);
    // filterIndex is 1-based. Zero or an index past the last filter leaves Qt's default selection.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[r.filterIndex - 1]);
    if (!r.defaultExt.empty()) {
        std::string ext = r.defaultExt;
        // A leading dot is stripped because Qt expects the suffix bare, so ".KLV" becomes "KLV".
        if (ext.front() == '.')
            ext.erase(0, 1);
        dialog.setDefaultSuffix(QString::fromUtf8(ext.c_str()));
    }
    if (!r.startFolder.empty())
        dialog.setDirectory(QString::fromStdString(r.startFolder));
    if (!r.fileName.empty())
        dialog.selectFile(QString::fromStdString(r.fileName));
    QFileDialog::Options opts;
    if (save && !r.confirmOverwrite)
        opts |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(opts);
    // Cancelling, or accepting with nothing selected, gives nullopt to both openFile and saveFile.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty() || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The URL carries the name's bytes, also where they are not UTF-8.
    const std::string path = fileNameBytes(dialog.selectedUrls().first());
    // When the URL gives no bytes, the selected path is converted with QFile::encodeName, the file
    // system's local encoding.
    return path.empty() ? QFile::encodeName(dialog.selectedFiles().first()).toStdString() : path;
}

std::optional<std::string> QtPrompter::openFile(const FileDialogRequest& r)
{
    return fileDialog(r, false);
}

std::optional<std::string> QtPrompter::saveFile(const FileDialogRequest& r)
{
    return fileDialog(r, true);
}

void QtClipboard::clear()
{
    QApplication::clipboard()->clear();
}

void QtClipboard::setText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
}

std::string QtClipboard::text()
{
    // toStdString yields UTF-8, matching the fromUtf8 used in setText.
    return QApplication::clipboard()->text().toStdString();
}

} // namespace kalvor::ui
