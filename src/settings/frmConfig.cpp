/*
 * Builds the settings window with fixed geometry, fills it from AppState, and on Save writes the
 * choices back into AppState. It then applies them through ConfigActions, writes the replacement
 * HTML file and stores the settings. AppState.Busy is set during construction and cleared by
 * unload, which runs once, on close or on destruction. The two tab pages are panels laid over the
 * tab area and switched by tab index. HTML bytes are shown as UTF-8, or as Latin-1 when they are
 * not valid UTF-8, with CR LF shown as LF. Text left untouched is saved back as the original
 * bytes.
 */
#include "frmConfig.h"

#include "ColorBox.h"
#include "ConfigActions.h"
#include "SettingsWindow.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/WindowLook.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTabWidget>

#include <algorithm>

namespace mlw
{

namespace
{

const QString Title = QString::fromLatin1(AppTitle);

// Sets the geometry and returns the same pointer with its own type, so creation, placement and
// assignment fit in one expression.
template <class W> W* place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* transparentLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// The decoder's error flag covers the whole buffer; empty input counts as UTF-8.
bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The text box shows line breaks as LF; the program's text files hold CR LF.
QString htmlToText(const QByteArray& html, bool latin1)
{
    const QString text = latin1 ? QString::fromLatin1(html) : QString::fromUtf8(html);
    // Only CR LF pairs become LF; a lone CR is left for the box to treat as a break.
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Latin-1 stays Latin-1 as long as the text fits in it.
QByteArray textToHtml(const QString& text, bool latin1)
{
    // Example: Latin-1 text holding "é" (U+00E9) is written back as one byte. Adding "€" (U+20AC)
    // makes the whole file UTF-8.
    const QString lines = QString(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const bool fits =
        std::all_of(lines.cbegin(), lines.cend(), [](QChar c) { return c.unicode() < 0x100; });
    return latin1 && fits ? lines.toLatin1() : lines.toUtf8();
}

bool writeHtmlFile(const QString& path, const QByteArray& html)
{
    QFile file(path);
    // An empty path fails without touching any file. Opening with Truncate empties an existing
    // file before anything is written.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The single CR LF appended here is the one readReplacementHtml chops off.
    const QByteArray bytes = html + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    // Errors raised while closing count as failure too.
    return file.error() == QFileDevice::NoError;
}

} // namespace

frmConfig::frmConfig(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Closing deletes the window. The destructor then calls unload, which does nothing if
    // closeEvent already ran it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(314, 250);
    setFont(windowFont());
    buildControls();

    // Window load.
    appState().Busy = true;
    setWindowTitle(Title + QStringLiteral(" -- Protection Configuration"));
    loadFromState();
}

frmConfig::~frmConfig()
{
    unload();
}

void frmConfig::buildControls()
{
    tbStrip = place(new QTabWidget(this), 8, 8, 297, 201);
    tbStrip->addTab(new QWidget, QStringLiteral("General"));
    tbStrip->addTab(new QWidget, QStringLiteral("Advertisements"));
    // currentChanged gives a 0-based index; tbStrip_Click expects 1 or 2.
    connect(tbStrip, &QTabWidget::currentChanged, this, [this](int i) { tbStrip_Click(i + 1); });

    // Both panels have the same geometry and are children of the window, not of the empty tab
    // pages, so visibility alone decides the page shown.
    pbSlab0 = place(new QWidget(this), 16, 40, 281, 161);
    chkLAB =
        place(new QCheckBox(QStringLiteral("Load when Windows starts"), pbSlab0), 8, 8, 161, 17);
    chkClearIE = place(new QCheckBox(QStringLiteral("Auto clear IE Cache when Enabled"), pbSlab0),
                       8, 32, 193, 17);
    chkPopUp =
        place(new QCheckBox(QStringLiteral("Enable Pop-Up protection"), pbSlab0), 8, 56, 193, 17);
    Label1 = place(transparentLabel(
                       QStringLiteral("Sometimes your browser will cache advertiser's IP adresses, "
                                      "thats why its recomended to clear your browser's cache the "
                                      "first time you use Marlowen to rid your system of cached "
                                      "advertisements."),
                       pbSlab0),
                   8, 96, 265, 65);

    pbSlab1 = place(new QWidget(this), 16, 40, 281, 161);
    chkUseServer =
        place(new QCheckBox(QStringLiteral("Replace ads with:"), pbSlab1), 8, 8, 129, 17);
    optRepLogo = place(new QRadioButton(QStringLiteral("Logo"), pbSlab1), 24, 32, 89, 17);
    optRepBG =
        place(new QRadioButton(QStringLiteral("Background color:"), pbSlab1), 24, 51, 113, 17);
    pbColor = place(new ColorBox(pbSlab1), 136, 51, 65, 17);
    pbColor->setToolTip(QStringLiteral("Click to change"));
    optRepHTML = place(new QRadioButton(QStringLiteral("HTML:"), pbSlab1), 24, 70, 81, 17);
    txtHTML = place(new QPlainTextEdit(pbSlab1), 80, 73, 201, 49);
    txtHTML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHTML->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblAdInfo = place(transparentLabel(QStringLiteral("Advertisement counter is disabled when "
                                                      "'Replace ads with' is disabled."),
                                       pbSlab1),
                      8, 128, 265, 33);

    cmdSave = place(new QPushButton(QStringLiteral("Save"), this), 240, 216, 65, 25);

    // As built: the first page, the logo chosen, colour box and text box disabled.
    pbSlab1->hide();
    optRepLogo->setChecked(true);
    pbColor->setEnabled(false);
    txtHTML->setEnabled(false);

    // The radio handlers ignore chkUseServer; they can only be clicked while applyEnablingRule has
    // them enabled.
    connect(chkUseServer, &QCheckBox::clicked, this, [this] { applyEnablingRule(); });
    connect(optRepLogo, &QRadioButton::clicked, this, [this] {
        pbColor->setEnabled(false);
        txtHTML->setEnabled(false);
    });
    connect(optRepBG, &QRadioButton::clicked, this, [this] {
        pbColor->setEnabled(true);
        txtHTML->setEnabled(false);
    });
    connect(optRepHTML, &QRadioButton::clicked, this, [this] {
        pbColor->setEnabled(false);
        txtHTML->setEnabled(true);
    });
    connect(pbColor, &ColorBox::clicked, this, [this] { pbColor_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
}

void frmConfig::loadFromState()
{
    const AppState& s = appState();
    // Only the value 1 checks the box. A ServerMode other than 2 or 3 shows Logo.
    chkUseServer->setChecked(s.UseServer == 1);
    chkLAB->setChecked(s.RunAtStartup);
    chkClearIE->setChecked(s.ClearCache);
    chkPopUp->setChecked(s.BlockPopups);
    switch (s.ServerMode) {
    case 2:
        optRepBG->setChecked(true);
        break;
    case 3:
        optRepHTML->setChecked(true);
        break;
    default:
        optRepLogo->setChecked(true);
        break;
    }
    // Runs after the radios are set, because it reads which one is checked.
    applyEnablingRule();
    m_loadedHtml = s.ReplacementHtml;
    m_htmlLatin1 = !isUtf8(m_loadedHtml);
    txtHTML->setPlainText(htmlToText(m_loadedHtml, m_htmlLatin1));
    // As the box holds it (it makes a lone CR a line break of its own).
    m_shownHtml = txtHTML->toPlainText();
    pbColor->setColor(quint32(s.BackgroundColor));
}

void frmConfig::applyEnablingRule()
{
    const bool on = chkUseServer->isChecked();
    optRepLogo->setEnabled(on);
    optRepBG->setEnabled(on);
    optRepHTML->setEnabled(on);
    // The colour box and text box are enabled only while replacement is on and their own option is
    // chosen.
    pbColor->setEnabled(on && optRepBG->isChecked());
    txtHTML->setEnabled(on && optRepHTML->isChecked());
}

void frmConfig::tbStrip_Click(int tab)
{
    pbSlab0->setVisible(tab == 1);
    pbSlab1->setVisible(tab == 2);
}

void frmConfig::pbColor_Click()
{
    // A cancelled dialog gives no colour, and the box keeps its colour.
    if (const auto color = dialogs().chooseColor(Title + QStringLiteral(" -- Select a color")))
        pbColor->setColor(*color);
}

void frmConfig::cmdSave_Click()
{
    // On success save has already closed the window. On failure the steps done before stay
    // applied, and the window closes after the message.
    if (save())
        return;
    showMessage(QStringLiteral("There was an error saving your configuration."), MsgIcon::Error);
    close();
}

// Each step in order; the first that fails ends the sequence, and what was done
// before it stays done.
bool frmConfig::save()
{
    AppState& s = appState();
    ConfigActions& actions = configActions();
    const bool useServer = chkUseServer->isChecked();
    // Read before anything changes, so the server switch below follows protection as it was when
    // Save was pressed.
    const bool protectionOn = s.ProtectionOn;

    s.UseServer = useServer ? 1 : 0;
    // Emitted before any step can fail, so listeners see the new UseServer even when save later
    // returns false.
    emit settingsSignals().useServerSaved();

    s.RunAtStartup = chkLAB->isChecked();
    // A failing startup change ends save before the other choices reach AppState.
    if (!(s.RunAtStartup ? actions.addStartupEntry() : actions.removeStartupEntry()))
        return false;

    s.ClearCache = chkClearIE->isChecked();
    // 1 Logo, 2 background colour, 3 HTML; the opposite of loadFromState's mapping.
    s.ServerMode = optRepLogo->isChecked() ? 1 : optRepBG->isChecked() ? 2 : 3;
    s.BlockPopups = chkPopUp->isChecked();
    s.BackgroundColor = qint32(pbColor->color());
    s.UseServer = useServer ? 1 : 0;

    // With protection off, only AppState changes here.
    if (protectionOn) {
        if (useServer)
            actions.startAdServer();
        else
            actions.stopAdServer();
    }

    // The browser event control is left as it is: the blocker counts only while
    // it delivers events, which switching protection on decides.
    s.PopupBlockingActive = chkPopUp->isChecked();

    const QString html = txtHTML->toPlainText();
    // Unchanged text keeps the loaded bytes, so line breaks and encoding are not rewritten.
    s.ReplacementHtml = html == m_shownHtml ? m_loadedHtml : textToHtml(html, m_htmlLatin1);
    if (!writeHtmlFile(s.HtmlPath, s.ReplacementHtml))
        return false;

    // The window closes before saveSettings, whose result still decides whether the error message
    // appears.
    close();
    return actions.saveSettings();
}

void frmConfig::unload()
{
    // closeEvent and the destructor both call this; the flag clears Busy once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    appState().Busy = false;
}

void frmConfig::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

} // namespace mlw
