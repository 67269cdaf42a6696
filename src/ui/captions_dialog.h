#pragma once
// The servo captions dialog on Qt: eight caption boxes previewed on labels
// laid out like the main window's "Move" frame. The core decides
// (dialogs/captions.h); this draws and forwards.
#include <array>

#include <QDialog>

#include "app/dialogs/captions_form.h"

class QLabel;
class QLineEdit;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class CaptionsDialogWidget : public QDialog {
    Q_OBJECT
public:
    explicit CaptionsDialogWidget(EditorState& s, QWidget* parent = nullptr);
    const CaptionsForm& model() const { return d_; }

public slots:
    void reject() override; // Escape and the close box are Cancel

private:
    void boxChanged(int index);
    // The labels beside the boxes, fitted as one column.
    void showPreviews();

    EditorState& s_;
    CaptionsForm d_;
    std::array<QLineEdit*, 8> captionBoxes_{};
    std::array<QLabel*, 8> captionPreviews_{};
};

// Configuration > "Caption...": shown modally; on OK the main window's labels
// and grid column 0 already hold the new captions when this returns.
void showCaptionsDialog(EditorState& s, QWidget* parent);

} // namespace kalvor::ui
