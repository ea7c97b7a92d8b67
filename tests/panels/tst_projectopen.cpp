#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

#include "memorylimit.h"
#include "panelrig.h"
#include "panels/projectfile.h"
#include "view/glchannel.h"
#include "view/texbuffer.h"

// "Open Project": the dialog, the remembered folder, the file handed on by
// its extension, the window's state afterwards and rows that claim far more
// than their samples hold.
class TestProjectOpen : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void dialogStartsInTheSamplesFolderAndRemembersTheLastOne();
    void openingLeavesTheWindowInTheProjectsState();
    void rowsFarBeyondTheSamples_data();
    void rowsFarBeyondTheSamples();
    void onlyPlainFilesAreRead_data();
    void onlyPlainFilesAreRead();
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

void TestProjectOpen::rowsFarBeyondTheSamples_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QString>("value");
    QTest::newRow("single file, 1e7 s long") << ".kvp" << QByteArray("length") << "1e7";
    QTest::newRow("single file, 1e9 s long") << ".kvp" << QByteArray("length") << "1e9";
    QTest::newRow("text and samples, 1e7 s long") << ".kvx" << QByteArray("length") << "1e7";
    QTest::newRow("text and samples, 1e9 s long") << ".kvx" << QByteArray("length") << "1e9";
    QTest::newRow("one frame more") << ".kvx" << QByteArray("length") << "1.000125";
    QTest::newRow("1e7 s after the other") << ".kvx" << QByteArray("start") << "1e7";
}

// Row B claims another length or start for its one second of samples: a
// length beyond them is refused, a start far away opens and is drawn, and
// neither costs memory that the samples do not hold.
void TestProjectOpen::rowsFarBeyondTheSamples()
{
    QFETCH(QString, ending);
    QFETCH(QByteArray, attribute);
    QFETCH(QString, value);
    PanelRig r;
    r.rig->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window()));
    project(r, 2); // one second each at 8000 Hz, from 0 on
    QTemporaryDir work;
    const QString file = work.filePath("song" + ending);
    QVERIFY(ending == ".kvp" ? r.panel()->SaveProject(file) : r.panel()->SaveXML(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadWrite));
    QByteArray bytes = saved.readAll();
    const qint64 at = ending == ".kvp" ? kvpheaderbytes : 0;
    const qint64 size = ending == ".kvp" ? qFromLittleEndian<qint64>(bytes.constData() + kvpmagicbytes) : bytes.size();
    QByteArray xml = bytes.mid(at, size);
    const QByteArray was = attribute + (attribute == "length" ? "=\"1\"" : "=\"0\"");
    const qsizetype row = xml.indexOf("name=\"B\"");
    QVERIFY(row > 0 && xml.indexOf(was, row) > row);
    xml.replace(xml.indexOf(was, row), was.size(), attribute + "=\"" + value.toLatin1() + "\"");
    bytes = (ending == ".kvp" ? kvpheader(xml.size()) : QByteArray()) + xml + bytes.mid(at + size);
    QVERIFY(saved.resize(0) && saved.seek(0) && saved.write(bytes) == bytes.size() && saved.flush());

    r.window()->setWindowModified(false);
    r.asked.clear();
    const long before = peakkb();
    const bool opened = ending == ".kvp" ? r.panel()->OpenProject(file) : r.panel()->OpenXML(file);
    QCOMPARE(opened, attribute == "start");
    if (opened) {
        QVERIFY2(r.asked.isEmpty(), qPrintable(r.titles().join(", ")));
        QCOMPARE(r.at(1)->start, 1e7);
    } else {
        QVERIFY2(r.titles() == QStringList{"Open Project"}, qPrintable(r.titles().join(", ")));
        const QString claim = QString("Layer &quot;B&quot; claims %1 s of audio, but its samples hold 1 s.")
                                  .arg(value.toDouble(), 0, 'g', 10);
        QVERIFY2(r.asked.at(0).text.contains(claim), qPrintable(r.asked.at(0).text));
        QCOMPARE(r.names(), (QStringList{"A", "B"}));
        QCOMPARE(r.at(1)->start, 0.0);
    }
    QCOMPARE(r.at(1)->length, 1.0);
    // Drawn whole: no view's worker has a request left or is at work.
    const auto drawn = [] {
        for (int c = 0; c < 2; ++c)
            for (TexBuffer* t : spectrumgui->view(c)->texbuffers) {
                QMutexLocker request(&t->requestmutex);
                if ((!t->requesttaken && t->boundlayer && t->boundlayer->spanlength() > 0) || t->isRunning())
                    return false;
            }
        return true;
    };
    QVERIFY(QTest::qWaitFor(drawn, 120000));
    QVERIFY2(peakkb() - before < 256 * 1024, qPrintable(QString::number(peakkb())));
}

void TestProjectOpen::onlyPlainFilesAreRead_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("kind");
    QTest::newRow("text, a link to a device") << ".kvx" << "a device";
    QTest::newRow("single file, a link to a device") << ".kvp" << "a device";
    QTest::newRow("text, a pipe nobody writes into") << ".kvx" << "a named pipe";
    QTest::newRow("single file, a pipe nobody writes into") << ".kvp" << "a named pipe";
    QTest::newRow("text, a folder") << ".kvx" << "a folder";
}

// Such files come in archives of projects: opening one reads nothing, waits
// for nothing and says what it is; the open project stays.
void TestProjectOpen::onlyPlainFilesAreRead()
{
    QFETCH(QString, ending);
    QFETCH(QString, kind);
    PanelRig r;
    project(r, 2);
    r.window()->setWindowModified(false);
    QTemporaryDir work;
    const QString file = work.filePath("song" + ending);
    if (kind == "a device")
        QVERIFY(QFile::link("/dev/zero", file));
    else if (kind == "a folder")
        QVERIFY(QDir().mkdir(file));
    else
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    r.asked.clear();
    openproject(r, file);
    QCOMPARE(r.titles(), QStringList{"Open Project"});
    QVERIFY2(r.asked.at(0).text.endsWith("It is " + kind + ", not a file."), qPrintable(r.asked.at(0).text));
    QCOMPARE(r.names(), (QStringList{"A", "B"}));
}

QTEST_MAIN(TestProjectOpen)
#include "tst_projectopen.moc"
