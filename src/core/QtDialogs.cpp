/*
 * Implements IDialogs with Qt's standard dialogs and keeps that implementation as the default
 * behind dialogs(). setDialogs swaps in another, and showMessage goes through whichever is
 * installed, with the program title.
 */
#include "AppState.h"
#include "Dialogs.h"

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace mlw
{

namespace
{

// "Text Files|*.txt|" -> "Text Files (*.txt)"
QString toQtFilter(const QString& filter)
{
    // "A|*.a;*.b|B|*.c|" splits into A, *.a;*.b, B, *.c and an empty last part; the pairs give "A
    // (*.a *.b);;B (*.c)" and the unpaired last part is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return out.join(QStringLiteral(";;"));
}

class QtDialogs : public IDialogs
{
public:
    void messageBox(const QString& text, MsgIcon icon, const QString& title) override
    {
        QMessageBox box(icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                        title, text, QMessageBox::Ok);
        box.exec();
    }
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override
    {
        bool ok = false;
        const QString text =
            QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, defaultText, &ok);
        // An accepted empty entry also comes back empty, the same as cancelling.
        return ok ? text : QString();
    }
    QString openFile(const QString& title, const QString& filter, const QString& directory) override
    {
        return QFileDialog::getOpenFileName(nullptr, title, directory, toQtFilter(filter));
    }
    std::optional<quint32> chooseColor(const QString& title) override
    {
        // The dialog opens on white; an invalid colour means it was cancelled.
        const QColor c = QColorDialog::getColor(Qt::white, nullptr, title);
        if (!c.isValid())
            return std::nullopt;
        // Red goes in the low byte and blue in bits 16 to 23: pure red gives 0x000000FF.
        return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    }
    QAction* popupMenu(QMenu* menu, const QPoint& globalPos) override
    {
        return menu->exec(globalPos);
    }
};

QtDialogs g_qtDialogs;
IDialogs* g_dialogs = nullptr;

} // namespace

IDialogs& dialogs()
{
    // With no seam installed the Qt dialogs answer, so setDialogs(nullptr) restores them.
    return g_dialogs ? *g_dialogs : g_qtDialogs;
}

void setDialogs(IDialogs* d)
{
    g_dialogs = d;
}

void showMessage(const QString& text, MsgIcon icon)
{
    dialogs().messageBox(text, icon, QString::fromLatin1(AppTitle));
}

} // namespace mlw
