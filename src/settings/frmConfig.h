#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace mlw
{

class ColorBox;

// The settings window. Built from the current state each time it opens; Save puts the
// choices into the state, applies them, writes the HTML file and stores the settings.
class frmConfig : public QWidget
{
    Q_OBJECT
public:
    explicit frmConfig(QWidget* parent = nullptr);
    ~frmConfig() override;

    QTabWidget* tbStrip = nullptr;
    QWidget* pbSlab0 = nullptr;
    QCheckBox* chkLAB = nullptr;
    QCheckBox* chkClearIE = nullptr;
    QCheckBox* chkPopUp = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* pbSlab1 = nullptr;
    QCheckBox* chkUseServer = nullptr;
    QRadioButton* optRepLogo = nullptr;
    QRadioButton* optRepBG = nullptr;
    ColorBox* pbColor = nullptr;
    QRadioButton* optRepHTML = nullptr;
    QPlainTextEdit* txtHTML = nullptr;
    QLabel* lblAdInfo = nullptr;
    QPushButton* cmdSave = nullptr;

    void cmdSave_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void loadFromState();
    void applyEnablingRule();
    void tbStrip_Click(int tab);
    void pbColor_Click();
    bool save();
    void unload();

    bool m_unloaded = false;
    // The HTML as loaded and as first shown: text the user leaves alone is written
    // back as these bytes. A text that is not valid UTF-8 is shown as Latin-1.
    QByteArray m_loadedHtml;
    QString m_shownHtml;
    bool m_htmlLatin1 = false;
};

} // namespace mlw
