/*
 * Builds the editor's main window and handles its window events. The full constructor runs a fixed
 * sequence: plugin paths and the editor key rules, then docks, controllers, actions, tool bars and
 * menus, then plugins, the links between controllers, start values, style and stored devices. The
 * links name both ends by signature strings: they are recorded in links and made together by
 * connectall. Module-wide pointers mirror some members for other code, and the destructor clears
 * each one only while it still belongs to this window. Start values are read through QSettings,
 * and every move and resize writes the window's placement back.
 */
#include "mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDial>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include "controller/spectrumgui.h"
#include "core/globals.h"
#include "core/log.h"
#include "editorkeys.h"
#include "panels/channelsgui.h"
#include "panels/historygui.h"
#include "panels/layersgui.h"
#include "qtoolbarext.h"
#include "sdk/interfaces.h"
#include "sessionfolder.h"
#include "splash.h"
#include "utilitywatch.h"
#include "view/displaypool.h"

// Set while a window builds itself; the destructor clears each one only if its object still has
// this window as parent or top window, so a pointer that another window has taken over is left
// alone.
QWidget* backgroundwidget = nullptr;
QDockWidget* historydockptr = nullptr;
QDockWidget* channelsdockptr = nullptr;
QDockWidget* layersdockptr = nullptr;
QAction* rewindaction = nullptr;
QAction* playclipboardaction = nullptr;

// Sets up only the background widget and the two globals; none of the create steps of the full
// constructor run.
MainWindow::MainWindow() : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("background"));
    setCentralWidget(central);
    backgroundwidget = central;
    mainwindowptr = this;
}

MainWindow::MainWindow(QSplashScreen* splash) : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    registerinterfacetypes();
    // Qt's own plugin folders (platform integration, image readers) stay.
    for (const char* folder : {"", "/Plugins", "/Plugins/Files", "/Plugins/Devices", "/Plugins/Tools",
                               "/Plugins/Filters"})
        QCoreApplication::addLibraryPath(rootpath + QLatin1String(folder));
    setWindowIcon(QIcon(QStringLiteral(":/stylesheets/icon.png")));
    setAcceptDrops(true);
    // The lambda reads endrequested each time it is called, so the watch sees the flag that
    // systemend sets later.
    installutilitywatch(this, [this] { return endrequested; });
    // From here on, mode letters pressed in the window or its floated docks go to the window's
    // shortcuts unless a field is being typed in.
    installeditorkeys(this);
    toolmodes = new QActionGroup(this);
    toolmodes->setExclusive(true);
    showprogress(splash, QStringLiteral(" : Initializing UI..."));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("background"));
    setCentralWidget(central);
    backgroundwidget = central;
    mainwindowptr = this;

    createdocks();
    createcontrollers();
    createadvancedsettings();
    createaboutbox();
    createlogviewer();
    createactions();
    createtoolbars();
    createmenus();
    // The layer panel shows the two layer menus and builds its button bar from
    // two of the window's actions.
    layersgui->itemmenu = layeritemmenu;
    layersgui->emptymenu = layerlistmenu;
    layersgui->makebuttonbar(newlayeract, deletelayeract);
    // Uses layersgui and spectrumgui, so it must stay after createcontrollers.
    createnolayerbox();

    showprogress(splash, QStringLiteral(" : Loading Plugins..."));
    loadplugins(splash);
    // Comes after createnolayerbox, whose Yes-button link must already be recorded when connectall
    // makes every link.
    connectcontrollers();
    setstartvalues();
    applystyle();
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowModified(false);
    setWindowFilePath(QStringLiteral("Untitled.kvp"));
    restoredevices();
    cleansessionfolder(sessionpath, sessionmax);
    statusBar()->showMessage(tr("No project loaded"), 0);
    logmessage(QStringLiteral("initialization finished"));
    linkprotoolscheck();
    startwindow = nullptr;
}

MainWindow::~MainWindow()
{
    // A window destroyed without the exit sequence still takes its controllers along.
    if (ownscontrollers)
        deletecontrollers();
    // The tools' settings bars are ours; the plugin objects outlive the window.
    for (ToolInterface* tool : tooltoolbars) {
        delete tool->toolbar;
        // Cleared so that the plugin object, which outlives the window, keeps no pointer to a
        // freed bar.
        tool->toolbar = nullptr;
    }
    if (mainwindowptr == this)
        mainwindowptr = nullptr;
    if (backgroundwidget && backgroundwidget->window() == this)
        backgroundwidget = nullptr;
    // Compared by parent rather than by window(): a floated dock is its own top window but keeps
    // this window as its parent.
    for (QDockWidget** dock : {&historydockptr, &channelsdockptr, &layersdockptr})
        if (*dock && (*dock)->parent() == this)
            *dock = nullptr;
    if (rewindaction && rewindaction->parent() == this)
        rewindaction = nullptr;
    if (playclipboardaction && playclipboardaction->parent() == this)
        playclipboardaction = nullptr;
}

void MainWindow::showprogress(QSplashScreen* splash, const QString& text)
{
    showsplashmessage(splash, QCoreApplication::applicationVersion() + text);
}

void MainWindow::createcontrollers()
{
    // Set before the controllers exist, so the destructor deletes them even when no exit sequence
    // ran.
    ownscontrollers = true;
    spectrumgui = new SpectrumGui(this);
    historygui = new HistoryGui(this);
    channelsgui = new ChannelsGui(this);
    layersgui = new LayersGui(this);
}

void MainWindow::showdevicenote(const QString& text)
{
    // The label is made on the first non-empty text; an empty text before that does nothing, and
    // later an empty text hides the label without deleting it.
    if (!devicenote) {
        if (text.isEmpty())
            return;
        // Beside the layer panel's line, which every pointer event rewrites.
        devicenote = new QLabel(this);
        devicenote->setObjectName(QStringLiteral("devicenote"));
        statusBar()->addPermanentWidget(devicenote);
    }
    devicenote->setText(text);
    devicenote->setVisible(!text.isEmpty());
}

void MainWindow::createnolayerbox()
{
    nolayerbox = new QMessageBox(QMessageBox::Question, tr("No layer selected"),
                                 tr("Attempt to write with no layer selected.<br/>Would you like to create a new layer ?"),
                                 QMessageBox::NoButton, this);
    QPushButton* yes = nolayerbox->addButton(tr("Yes"), QMessageBox::YesRole);
    nolayerbox->addButton(tr("No"), QMessageBox::NoRole);
    // A message box is modal by default; this one must never block: the user
    // may answer it, or go on and choose a layer instead.
    nolayerbox->setWindowModality(Qt::NonModal);
    // Yes asks the layer controller for a new layer; the link is only recorded here and is made by
    // connectall in connectcontrollers.
    links.add(yes, "clicked()", layersgui, QStringLiteral("LayersGui"), "NewLayer()");
    spectrumgui->nolayerbox = nolayerbox;
}

void MainWindow::connectcontrollers()
{
    const QString spectrum = QStringLiteral("SpectrumGui"), channels = QStringLiteral("ChannelsGui"),
                  history = QStringLiteral("HistoryGui"), layers = QStringLiteral("LayersGui");
    links.add(spectrumgui, "outtoolreset()", this, QStringLiteral("MainWindow"), "intoolreset()");
    links.add(spectrumgui, "outplayreset()", this, QStringLiteral("MainWindow"), "inplayreset()");
    links.add(spectrumgui, "outchannels(qint32)", channelsgui, channels, "inchannels(qint32)");
    links.add(spectrumgui, "outchanneldescription(qint32,QString)", channelsgui, channels,
              "inchanneldescription(qint32,QString)");
    links.add(spectrumgui, "outcurrentchannel(qint32)", channelsgui, channels, "incurrentchannel(qint32)");
    links.add(channelsgui, "outchannelactive(qint32,bool)", spectrumgui, spectrum, "inchannelactive(qint32,bool)");
    // The same backup signal reaches two receivers: the history records the backup and the layer
    // panel saves the session.
    links.add(spectrumgui, "outbackuplayer(QPixmap,QString,layer*,layer*,layer*,QRectF)", historygui, history,
              "inbackuplayer(QPixmap,QString,layer*,layer*,layer*,QRectF)");
    links.add(spectrumgui, "outbackuplayer(QPixmap,QString,layer*,layer*,layer*,QRectF)", layersgui, layers,
              "SaveSession()");
    links.add(historygui, "outrestorelayer(layer*,layer*,QRectF)", spectrumgui, spectrum,
              "inrestorelayer(layer*,layer*,QRectF)");
    // Undo and Redo resize or replace layer files: the session file follows (after the restore).
    links.add(historygui, "outrestorelayer(layer*,layer*,QRectF)", layersgui, layers, "SaveSession()");
    // One pause signal drives two slots of the spectrum controller, the pause and the pending
    // recording.
    links.add(historygui, "outdevicepause()", spectrumgui, spectrum, "indevicepause()");
    links.add(historygui, "outdevicepause()", spectrumgui, spectrum, "inrecordpending()");
    links.add(layersgui, "outrefreshlayers()", historygui, history, "inrefreshlayers()");
    links.add(layersgui, "outdellayers(layer*)", historygui, history, "indellayers(layer*)");
    links.add(layersgui, "outzoomselected()", spectrumgui, spectrum, "inzoomselected()");
    // Direct: the value behind the pointer is read as soon as the emission returns.
    links.add(layersgui, "outcalibrate(bool,bool,float,bool,bool,bool,float*)", spectrumgui, spectrum,
              "incalibrate(bool,bool,float,bool,bool,bool,float*)", Qt::DirectConnection);
    links.add(this, "dropUrl(QList<QUrl>)", layersgui, layers, "inDropUrl(QList<QUrl>)");
    // Must come after every links.add, including the one for the no-layer box.
    links.connectall();
}

void MainWindow::setstartvalues()
{
    QSettings settings;
    volumedial->setValue(0);
    // The pause box is the only option here read from the settings, on by default; the others
    // start from fixed values on every run.
    pausebox->setChecked(settings.value(QStringLiteral("pause"), true).toBool());
    scrollbox->setChecked(true);
    clipbox->setChecked(true);
    smartbox->setChecked(true);
    ffttypebox->setCurrentIndex(4);
    subwinbox->setChecked(false);
    fftsizebox->setCurrentIndex(5);
    fftoverlapbox->setCurrentIndex(1);
    multslider->setValue(18);
    gammaslider->setValue(20);
    dispsize->setValue(0);
    dispangle->setValue(180);
    gridbox->setChecked(true);
    bilinbox->setChecked(true);
    dispstart->setValue(0);
    dispend->setValue(10);
    displow->setValue(0);
    disphigh->setValue(22050);

    // Unit codes are stored as floats; the defaults for frequency, power and phase select the
    // first action of their groups below.
    unittime = settings.value(QStringLiteral("unittime"), 0.0f).toFloat();
    unitfreq = settings.value(QStringLiteral("unitfreq"), -10.0f).toFloat();
    unitpow = settings.value(QStringLiteral("unitpow"), -20.0f).toFloat();
    unitphase = settings.value(QStringLiteral("unitphase"), -11.0f).toFloat();
    // An index outside the group checks nothing, so a stored code that matches no action leaves
    // that group's check unchanged.
    const auto check = [this](int group, int index) {
        if (index >= 0 && index < unitactions[group].size())
            unitactions[group].at(index)->setChecked(true);
    };
    checkunittime();
    // Whole codes from -10 down to -14 map to indexes 0 to 4: a stored -12 checks index 2, while a
    // fractional or out-of-range code checks nothing.
    if (unitfreq <= -10 && unitfreq >= -14 && unitfreq == int(unitfreq))
        check(1, -10 - int(unitfreq));
    if (unitpow <= -20 && unitpow >= -22 && unitpow == int(unitpow))
        check(2, -20 - int(unitpow));
    // Phase codes are not in order: -11, -12 and -10 check indexes 0, 1 and 2.
    if (unitphase == -11)
        check(3, 0);
    else if (unitphase == -12)
        check(3, 1);
    else if (unitphase == -10)
        check(3, 2);
    layerstate(false, false, false);
}

void MainWindow::applystyle()
{
    // Setting the style resets the application palette to the style's own, so the palette change
    // has to come after it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile sheet(QStringLiteral(":/stylesheets/static.css"));
    // A sheet that cannot be opened gives an empty style sheet, which replaces any earlier one.
    qApp->setStyleSheet(sheet.open(QIODevice::ReadOnly) ? QString::fromLatin1(sheet.readAll()) : QString());
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::Light, QBrush(QColor(QStringLiteral("darkGray"))));
    QApplication::setPalette(palette);
}

void MainWindow::restoredevices()
{
    QSettings settings;
    const QString playcategory = settings.value(QStringLiteral("playbackcategory"), QString()).toString();
    const QString playdescription = settings.value(QStringLiteral("playbackdescription"), QString()).toString();
    // Every playback action whose device matches both stored values is triggered; with no stored
    // category, each action in the OpenAL category is triggered instead. Actions carrying no
    // device are skipped.
    for (QAction* action : playbackdevices->actions()) {
        auto* device = action->data().value<DeviceInterface*>();
        if (!device)
            continue;
        const bool stored = device->category == playcategory && action->text() == playdescription;
        const bool fallback = playcategory.isEmpty() && device->category == QLatin1String("OpenAL");
        if (stored || fallback) {
            action->trigger();
            logmessage(QStringLiteral("Current playback device: %1/%2").arg(device->category, action->text()));
        }
    }
    const QString reccategory = settings.value(QStringLiteral("recordcategory"), QString()).toString();
    const QString recdescription = settings.value(QStringLiteral("recorddescription"), QString()).toString();
    // Recording has no default category: only an action matching both stored values is triggered.
    for (QAction* action : recorddevices->actions()) {
        auto* device = action->data().value<DeviceInterface*>();
        if (device && device->category == reccategory && action->text() == recdescription)
            action->trigger();
    }
}

void MainWindow::on_fullscreen()
{
    QToolBar* bars[] = {filebar, editbar, devicebar, spectralbar};
    // Full screen hides the docks and the status bar and squeezes each tool bar to a fixed height
    // of zero, which sets both its minimum and its maximum.
    if (!fullscreen) {
        for (QDockWidget* dock : {historydock, channelsdock, layersdock})
            if (dock)
                dock->hide();
        for (QToolBar* bar : bars)
            if (bar)
                bar->setFixedHeight(0);
        statusBar()->hide();
        setWindowState(windowState() | Qt::WindowFullScreen);
        fullscreen = true;
        return;
    }
    for (QDockWidget* dock : {historydock, channelsdock, layersdock})
        if (dock)
            dock->show();
    // Back to the bars' natural height (a fixed height of the largest size would
    // make them as tall as the screen).
    for (QToolBar* bar : bars)
        if (bar) {
            bar->setMinimumHeight(0);
            bar->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    statusBar()->show();
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    fullscreen = false;
}

void MainWindow::savegeometry()
{
    // Nothing is stored in full screen or while toolmodes is unset. A maximized window stores only
    // that flag, so the position and size stored earlier are kept.
    if (fullscreen || !toolmodes)
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("maximized"), isMaximized());
    if (!isMaximized()) {
        settings.setValue(QStringLiteral("pos"), pos());
        settings.setValue(QStringLiteral("size"), size());
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    savegeometry();
}

bool MainWindow::event(QEvent* event)
{
    // A repaint of the window draws the views: the display work steps aside
    // for it rather than share the cores with the renderer.
    if (event->type() != QEvent::UpdateRequest)
        return QMainWindow::event(event);
    // The guard lasts until the base handler returns, so only the repaint itself runs under it.
    const displaypool::Foreground painting;
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    savegeometry();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // A click on the window itself takes the focus off any field; the editor key rules then stop
    // treating that field as typed in, and mode letters reach the shortcuts again.
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted on entry; Qt sends move and drop events only after an
    // accepted enter, so the accepts below see only URL drags.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Reaches the layer panel's inDropUrl through the link made in connectcontrollers.
    emit dropUrl(event->mimeData()->urls());
    event->acceptProposedAction();
}

void MainWindow::intoolreset()
{
    // With no tool checked nothing changes, not even the settings page; otherwise page 0 of the
    // tool settings is shown.
    if (QAction* checked = toolmodes->checkedAction()) {
        checked->setChecked(false);
        toolsettings->setCurrentIndex(0);
    }
}

void MainWindow::inplayreset()
{
    // The button's action goes back to the first entry of the play menu; a missing button or an
    // empty menu leaves it as it is.
    if (playbutton && playmenu && !playmenu->actions().isEmpty())
        playbutton->setDefaultAction(playmenu->actions().first());
}
