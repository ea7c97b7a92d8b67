/*
 * Tests program startup: reading the software identity from XML, the values startsession sets from
 * stored settings and the command line, the prompts it raises for unusable log or session folders,
 * and how saved window geometry is brought back onto the screens. Before each test, init wipes the
 * stored settings and the prompt answerer. Each test starts through start(), which builds
 * StartOptions from a fixed program path plus the given arguments and releases the session lock
 * afterwards. Prompts are caught by an answerer that records each PromptRequest into a list local
 * to the test.
 */
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "app/identity.h"
#include "app/prompt.h"
#include "app/sessionlock.h"
#include "app/startup.h"
#include "apptestsupport.h"
#include "core/globals.h"
#include "core/log.h"

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void identityFromTheResource();
    void identityNeedsASoftwareRoot();
    void firstStartUsesTheDefaults();
    void storedValuesAndCommandLine();
    void switchesAreExact();
    void lastExistingFileWins();
    void unwritableLogsFolderFailsWithAMessage();
    void unwritableSessionFolderIsSaid();
    void windowsOffEveryScreenComeBack();

private:
    StartResult start(const QStringList& args);
    // The root folder is expected to be the parent of this folder: rootpath is currentPath +
    // "/inst" in firstStartUsesTheDefaults.
    QString exefolder() const { return QDir::currentPath() + "/inst/bin"; }
};

void TestStartup::init()
{
    // Settings left by an earlier test would otherwise become the stored values of the next start;
    // sync pushes the cleared state out before startsession reads it.
    QSettings().clear();
    QSettings().sync();
    // Earlier answerers capture a test's local list by reference, so one must not outlive its
    // test.
    setpromptanswerer({});
}

StartResult TestStartup::start(const QStringList& args)
{
    StartOptions options;
    // Element zero is the program path, which the log's first line echoes with each argument
    // followed by a space.
    options.arguments = QStringList{"/opt/korvane/bin/Korvane"} + args;
    options.executablefolder = exefolder();
    const StartResult result = startsession(options);
    // The lock is released after each start so a second start in the same test, as in
    // switchesAreExact, runs like the first.
    sessionlock().release();
    return result;
}

void TestStartup::identityFromTheResource()
{
    const SoftwareIdentity id = readidentity();
    QCOMPARE(id.name, QString("Korvane"));
    QCOMPARE(id.company, QString("Murrowgate"));
    QCOMPARE(id.version, QString("1.0"));
    QVERIFY(!id.website.isEmpty());
}

void TestStartup::identityNeedsASoftwareRoot()
{
    QFile file("other.xml");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<program><name>X</name><version>2</version></program>");
    file.close();
    // A root other than <software> yields an identity with every checked field empty.
    const SoftwareIdentity other = readidentity("other.xml");
    QVERIFY(other.name.isEmpty() && other.version.isEmpty() && other.company.isEmpty());

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<software><version>3</version><extra><name>no</name></extra><name>Y</name></software>");
    file.close();
    // Fields are taken from direct children of <software> in any order; the <name> nested in
    // <extra> is not read, so the name is "Y".
    const SoftwareIdentity reordered = readidentity("other.xml");
    QCOMPARE(reordered.name, QString("Y"));
    QCOMPARE(reordered.version, QString("3"));
}

void TestStartup::firstStartUsesTheDefaults()
{
    const StartResult result = start({});
    QVERIFY(result.logopen);
    QVERIFY(result.fileargument.isEmpty());
    QCOMPARE(QCoreApplication::applicationName(), QString("Korvane"));
    QCOMPARE(QCoreApplication::organizationName(), QString("Murrowgate"));
    QVERIFY(QFile::exists(QDir::homePath() + "/config/Murrowgate/Korvane.conf"));

    QCOMPARE(rootpath, QDir::currentPath() + "/inst");
    QCOMPARE(utilpath, rootpath + "/Resources/Util");
    QCOMPARE(sessionpath, QDir::tempPath() + "/kvtmp");
    QVERIFY(QFileInfo(sessionpath).isDir());
    QCOMPARE(logspath, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Korvane logs");
    QVERIFY(QFileInfo(logspath).isDir());
    QCOMPARE(sessionmax, 10);
    QCOMPARE(logsmax, 10);
    QCOMPARE(projectmax, 5);
    QCOMPARE(historymax, 8);
    QCOMPARE(colormix, QColor(0, 255, 0));
    QCOMPARE(colorselect, QColor(255, 0, 0));
    QCOMPARE(colorclipboard, QColor(70, 70, 255));
    // The session id is the start time in this format, and it also names the log file.
    QVERIFY(QDateTime::fromString(sessionid, "yyyy.MM.dd-HH.mm.ss.zzz").isValid());

    QSettings settings;
    QCOMPARE(settings.value("forcesoft").toBool(), false);
    QCOMPARE(settings.value("loglevel").toInt(), 2);
    QCOMPARE(result.loglevel, 2);

    QCOMPARE(logfilepath(), logspath + "/" + sessionid + ".htm");
    const QStringList lines = plainloglines(logfilepath());
    QVERIFY(lines.size() >= 5);
    QCOMPARE(lines.at(0), QString("/opt/korvane/bin/Korvane "));
    QCOMPARE(lines.at(1), QString("session %1 started - log level: 2").arg(sessionid));
    // The build's word size is printed as x64 or x86.
    QCOMPARE(lines.at(2), QString("launching Korvane (1.0 - x%1 - Qt %2)").arg(QSysInfo::WordSize == 64 ? 64 : 86).arg(qVersion()));
    QVERIFY(lines.at(3).startsWith("OS: "));
    QCOMPARE(lines.at(4), QString("CPU: %1 cores").arg(QThread::idealThreadCount()));
}

void TestStartup::storedValuesAndCommandLine()
{
    {
        QSettings settings;
        settings.setValue("sessionpath", QDir::currentPath() + "/my session/a/b");
        settings.setValue("logspath", QDir::currentPath() + "/my logs");
        settings.setValue("sessionmax", 25);
        settings.setValue("logsmax", "many"); // not a number: as if never set
        settings.setValue("projectmax", 40);  // the menu holds ten at most
        settings.setValue("historymax", 4);
        settings.setValue("colormix", QColor(1, 2, 3, 4));
        settings.setValue("colorselect", "#102030");
        settings.setValue("colorclipboard", "no colour");
    }
    QFile arg("take me.wav");
    QVERIFY(arg.open(QIODevice::WriteOnly));
    arg.close();
    // "-soft" stores forcesoft as true, and the existing file becomes the file argument even
    // though its name has a space.
    const StartResult result = start({"-soft", "take me.wav"});
    QVERIFY(result.logopen);
    QCOMPARE(sessionpath, QDir::currentPath() + "/my session/a/b");
    QVERIFY(QFileInfo(sessionpath).isDir());
    QCOMPARE(logspath, QDir::currentPath() + "/my logs");
    QCOMPARE(sessionmax, 25);
    // The unreadable "many" falls back to the default of 10.
    QCOMPARE(logsmax, 10);
    // The stored 40 is capped at 10.
    QCOMPARE(projectmax, 10);
    QCOMPARE(historymax, 4);
    QCOMPARE(colormix, QColor(1, 2, 3, 4));
    // A colour stored as a "#rrggbb" string is parsed.
    QCOMPARE(colorselect, QColor(0x10, 0x20, 0x30));
    // An unparsable colour string gives an invalid colour, not the default.
    QVERIFY(!colorclipboard.isValid());
    QCOMPARE(QSettings().value("forcesoft").toBool(), true);
    QCOMPARE(result.fileargument, QString("take me.wav"));
    QCOMPARE(plainloglines(logfilepath()).value(0), QString("/opt/korvane/bin/Korvane -soft take me.wav "));
}

void TestStartup::switchesAreExact()
{
    QSettings().setValue("forcesoft", true); // reset at every start
    // Switches match only exactly and case-sensitively, so none of these sets forcesoft or changes
    // the log level from 2.
    start({"-Soft", "-softer", "soft", "-DEBUG"});
    QCOMPARE(QSettings().value("forcesoft").toBool(), false);
    QCOMPARE(QSettings().value("loglevel").toInt(), 2);

    // A switch that also names a file is both.
    QFile("-soft").open(QIODevice::WriteOnly);
    // With a file named "-soft" present, the argument both sets the switch and is taken as the
    // file argument.
    const StartResult result = start({"-soft"});
    QCOMPARE(QSettings().value("forcesoft").toBool(), true);
    QCOMPARE(result.fileargument, QString("-soft"));
    QFile::remove("-soft");
}

void TestStartup::lastExistingFileWins()
{
    QFile("first.wav").open(QIODevice::WriteOnly);
    QFile("second.wav").open(QIODevice::WriteOnly);
    QDir().mkpath("a folder");
    // The last argument naming an existing file wins; the missing file and the folder are passed
    // over, leaving "second.wav".
    const StartResult result = start({"first.wav", "second.wav", "missing.wav", "a folder"});
    QCOMPARE(result.fileargument, QString("second.wav"));
}

void TestStartup::unwritableLogsFolderFailsWithAMessage()
{
    // A file where the logs folder should be: no log can be made there.
    QFile("blocked").open(QIODevice::WriteOnly);
    // The logs path names a plain file, so no logs folder or log file can be made there.
    QSettings().setValue("logspath", QDir::currentPath() + "/blocked");
    QList<PromptRequest> asked;
    setpromptanswerer([&](const PromptRequest& r) {
        asked << r;
        return QMessageBox::Ok;
    });
    const StartResult result = start({});
    QVERIFY(!result.logopen);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, QString("Error creating log file"));
    QCOMPARE(asked.at(0).text, "Could not create log file.<br/>Check file permissions for " + QDir::currentPath() + "/blocked");
    QCOMPARE(asked.at(0).icon, QMessageBox::Critical);
    // The box has no parent because no window exists yet at this point of startup.
    QVERIFY(asked.at(0).parent == nullptr);
    // The failed start leaves no lock behind in the session folder.
    QVERIFY(QDir(sessionpath).entryList({"instance(*).lock"}, QDir::Files).isEmpty());
}

void TestStartup::unwritableSessionFolderIsSaid()
{
    // A file where the session folder should be: no layer file can go there.
    QFile("notafolder").open(QIODevice::WriteOnly);
    const QString folder = QDir::currentPath() + "/notafolder";
    QSettings().setValue("sessionpath", folder);
    QList<PromptRequest> asked;
    setpromptanswerer([&](const PromptRequest& r) {
        asked << r;
        return QMessageBox::Ok;
    });
    const StartResult result = start({});
    // Unlike a failed log, an unusable session folder gives a warning and startup goes on.
    QVERIFY(result.logopen); // the program still starts
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, QString("Session Folder"));
    QCOMPARE(asked.at(0).icon, QMessageBox::Warning);
    QVERIFY2(asked.at(0).text.startsWith("The session folder " + folder + " cannot take new files"),
             qPrintable(asked.at(0).text));

    // One that others may write into is not used: the default one is, and the box says so.
    const QString shared = QDir::currentPath() + "/shared";
    QVERIFY(QDir().mkpath(shared));
    // The folder is writable by others (mode 0707), so it is refused and the default temp-folder
    // one is used.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther));
    QSettings().setValue("sessionpath", shared);
    asked.clear();
    QVERIFY(start({}).logopen);
    QCOMPARE(sessionpath, QDir::tempPath() + "/kvtmp");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, QString("Session Folder"));
    QCOMPARE(asked.at(0).text, "The session folder " + shared + " set in Advanced Settings is not used: other users "
                                   "may write into it.<br/>This session's files go to " + sessionpath + ".");
}

void TestStartup::windowsOffEveryScreenComeBack()
{
    // Two screens side by side: 1600x1000 at the origin, then 1280x1024 starting at x 1600.
    const QList<QRect> two{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
    const QSize size(1280, 720);
    QCOMPARE(visibleposition(QPoint(100, 50), size, two), QPoint(100, 50));
    QCOMPARE(visibleposition(QPoint(2000, 300), size, two), QPoint(2000, 300)); // on the second screen
    // The window spans x -100 to 1180, so most of its top edge lies on the first screen and it
    // stays.
    QCOMPARE(visibleposition(QPoint(-100, 0), size, two), QPoint(-100, 0)); // most of its title bar shows
    // Spanning x -1200 to 80, only 80 pixels reach a screen, so the window goes back to the
    // origin.
    QCOMPARE(visibleposition(QPoint(-1200, 0), size, two), QPoint(0, 0));   // a sliver: out of reach
    // Saved with a third screen that is gone, or pushed above the top: back on the first.
    QCOMPARE(visibleposition(QPoint(3000, 200), size, two), QPoint(0, 0));
    QCOMPARE(visibleposition(QPoint(-5000, -5000), size, two), QPoint(0, 0));
    // A top edge above y 0 hides the title bar, so the window also goes back to the origin.
    QCOMPARE(visibleposition(QPoint(300, -40), size, two), QPoint(0, 0));
    // A position where the title bar's end is past the largest int, and a
    // size no screen has: on the first screen, and no larger than the one it is on.
    QCOMPARE(visibleposition(QPoint(INT_MAX - 10, INT_MAX - 10), size, two), QPoint(0, 0));
    // The point lies on the second screen, so the size is clamped to that screen's 1280x1024.
    QCOMPARE(visiblesize(QPoint(2000, 300), QSize(100000, 100000), two), QSize(1280, 1024));
    QCOMPARE(visiblesize(QPoint(100, 50), size, two), size);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
