#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

#include "panelrig.h"
#include "panels/projectfile.h"

#ifdef __SANITIZE_ADDRESS__
// The program runs under a memory limit: a project that made it allocate
// what its samples do not hold ends it rather than the machine.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=3000";
}
#endif

// "Open Project": the dialog, the remembered folder, the file handed on by
// its extension and the window's state afterwards.
class TestProjectOpen : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void dialogStartsInTheSamplesFolderAndRemembersTheLastOne();
    void openingLeavesTheWindowInTheProjectsState();
    void lengthsBeyondTheSamplesAreRefused_data();
    void lengthsBeyondTheSamplesAreRefused();
};

namespace {
// Opens a project through the chooser, which answers `file` (empty: cancelled).
FileRequest openproject(PanelRig& r, const QString& file)
{
    r.rig.fileanswer = file;
    r.rig.filerequests.clear();
    r.panel()->Open();
    return r.rig.filerequests.value(0);
}
} // namespace

void TestProjectOpen::dialogStartsInTheSamplesFolderAndRemembersTheLastOne()
{
    PanelRig r;
    QTemporaryDir work;
    const QString song = work.filePath("song.KVP");
    QFile(song).open(QIODevice::WriteOnly);

    // Cancelled: nothing is remembered.
    FileRequest seen = openproject(r, QString());
    QCOMPARE(seen.kind, FileRequest::Open);
    QCOMPARE(seen.parent, r.window());
    QCOMPARE(seen.caption, QString("Open Project"));
    QCOMPARE(seen.path, rootpath + "/Resources/Samples");
    QCOMPARE(seen.filter, QString("Korvane Project (*.kvp *.kvx)"));
    QVERIFY(!QSettings().contains("lastprojectfolder"));

    // A name in capitals is no project file: its folder is remembered, nothing opens.
    openproject(r, song);
    QCOMPARE(QSettings().value("lastprojectfolder").toString(), work.path());
    QCOMPARE(r.rows(), 0);
    QVERIFY(r.asked.isEmpty());

    seen = openproject(r, QString());
    QCOMPARE(seen.path, work.path());
}

void TestProjectOpen::openingLeavesTheWindowInTheProjectsState()
{
    PanelRig r;
    project(r, 2);
    click(r, 1, 3);
    QCOMPARE(r.panel()->currentitem, r.item(1));
    QTemporaryDir work;
    const QString file = work.filePath("session.kvx");
    QFile(file).open(QIODevice::WriteOnly);

    // As if the window had been told otherwise: Open reports the panel's state again.
    r.window()->layerstate(false, false, false);
    QVERIFY(!r.window()->closeact->isEnabled());
    openproject(r, file);
    QCOMPARE(QSettings().value("lastprojectfolder").toString(), work.path());
    QVERIFY(r.window()->closeact->isEnabled());
    QVERIFY(r.window()->propertiesact->isEnabled());
    QVERIFY(r.window()->mergedownact->isEnabled());
    QCOMPARE(r.names(), (QStringList{"A", "B"}));

    // Without a current row, the commands on it stay off.
    r.panel()->NoItemClicked();
    r.window()->layerstate(false, false, false);
    openproject(r, file);
    QVERIFY(r.window()->closeact->isEnabled());
    QVERIFY(!r.window()->propertiesact->isEnabled());
    QCOMPARE(r.window()->propertiesact->statusTip(), QString("DISABLED: Select a layer first."));

    // A cancelled dialog reports nothing.
    r.window()->layerstate(false, false, false);
    openproject(r, QString());
    QVERIFY(!r.window()->closeact->isEnabled());
}

void TestProjectOpen::lengthsBeyondTheSamplesAreRefused_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("length");
    QTest::newRow("single file, 1e7 s") << ".kvp" << "1e7";
    QTest::newRow("single file, 1e9 s") << ".kvp" << "1e9";
    QTest::newRow("text and samples, 1e7 s") << ".kvx" << "1e7";
    QTest::newRow("text and samples, 1e9 s") << ".kvx" << "1e9";
    QTest::newRow("one frame more") << ".kvx" << "1.000125";
}

void TestProjectOpen::lengthsBeyondTheSamplesAreRefused()
{
    QFETCH(QString, ending);
    QFETCH(QString, length);
#ifndef __SANITIZE_ADDRESS__
    const rlimit limit{qint64(6) << 30, qint64(6) << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    PanelRig r;
    r.rig->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window()));
    project(r, 2); // one second each at 8000 Hz
    QTemporaryDir work;
    const QString file = work.filePath("song" + ending);
    QVERIFY(ending == ".kvp" ? r.panel()->SaveProject(file) : r.panel()->SaveXML(file));
    // Row B claims `length` seconds for its one second of samples.
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadWrite));
    QByteArray bytes = saved.readAll();
    const qint64 at = ending == ".kvp" ? kvpheaderbytes : 0;
    const qint64 size = ending == ".kvp" ? qFromLittleEndian<qint64>(bytes.constData() + kvpmagicbytes) : bytes.size();
    QByteArray xml = bytes.mid(at, size);
    const qsizetype row = xml.indexOf("name=\"B\"");
    QVERIFY(row > 0 && xml.indexOf("length=\"1\"", row) > row);
    xml.replace(xml.indexOf("length=\"1\"", row), 10, "length=\"" + length.toLatin1() + "\"");
    bytes = (ending == ".kvp" ? kvpheader(xml.size()) : QByteArray()) + xml + bytes.mid(at + size);
    QVERIFY(saved.resize(0) && saved.seek(0) && saved.write(bytes) == bytes.size() && saved.flush());

    r.window()->setWindowModified(false);
    r.asked.clear();
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QVERIFY(!(ending == ".kvp" ? r.panel()->OpenProject(file) : r.panel()->OpenXML(file)));
    QVERIFY2(r.titles() == QStringList{"Open Project"}, qPrintable(r.titles().join(", ") + ": " + r.asked.at(0).text));
    const QString claim =
        QString("Layer &quot;B&quot; claims %1 s of audio, but its samples hold 1 s.").arg(length.toDouble(), 0, 'g', 10);
    QVERIFY2(r.asked.at(0).text.contains(claim), qPrintable(r.asked.at(0).text));
    // The open project stays as it was, and is drawn as it was.
    QCOMPARE(r.names(), (QStringList{"A", "B"}));
    QCOMPARE(r.at(1)->length, 1.0);
    QTest::qWait(500);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024, qPrintable(QString::number(after.ru_maxrss)));
}

QTEST_MAIN(TestProjectOpen)
#include "tst_projectopen.moc"
