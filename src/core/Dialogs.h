#pragma once

#include <QPoint>
#include <QString>
#include <optional>

class QMenu;
class QAction;
class QWidget;

namespace mlw
{

enum class MsgIcon { Information, Error };

// Every modal interaction of the program goes through this seam.
class IDialogs
{
public:
    virtual ~IDialogs() = default;
    // An OK-only message box.
    virtual void messageBox(const QString& text, MsgIcon icon, const QString& title) = 0;
    // Empty text when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // Empty when cancelled. `filter` is in "Description|pattern|..." form.
    virtual QString openFile(const QString& title, const QString& filter,
                             const QString& directory) = 0;
    // 0x00BBGGRR, or nothing when cancelled.
    virtual std::optional<quint32> chooseColor(const QString& title) = 0;
    // Shows a popup menu modally; the chosen action (already triggered) or null.
    virtual QAction* popupMenu(QMenu* menu, const QPoint& globalPos) = 0;
};

IDialogs& dialogs();
// Installs the seam (tests install a scripted one); null restores the Qt dialogs.
void setDialogs(IDialogs* dialogs);

// Shorthand for the program's message boxes, titled "Marlowen".
void showMessage(const QString& text, MsgIcon icon);

} // namespace mlw
