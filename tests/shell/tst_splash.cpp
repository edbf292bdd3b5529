// The splash window: its version text, its labels, the three ways it hands
// over to the main window, the lock that keeps a second copy out, and the
// socket through which a later copy reaches the running one.
#include "kit/workspace.h"
#include "shell/single_instance.h"
#include "shell/splash_form.h"

#include <QFontInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <future>
#include <optional>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qtx;

namespace {

// Stands in for the main window and remembers what the splash looked like
// when it was shown.
class FakeMain : public QWidget
{
public:
    // The splash whose visibility is sampled when this widget is shown. While it is null, nothing
    // is sampled and splashVisibleAtShow keeps its initial value.
    QWidget *splash = nullptr;
    // Counts showEvent calls. Tests expect exactly 1, so a hand-over that showed the main window
    // twice would be caught.
    int shows = 0;
    // Starts true, so the check that the splash was hidden fails unless a show actually happened
    // with the splash already hidden.
    bool splashVisibleAtShow = true;

protected:
    // Runs each time the widget becomes visible. Hiding it and showing it again would count a
    // second show.
    void showEvent(QShowEvent *event) override
    {
        ++shows;
        if (splash)
            splashVisibleAtShow = splash->isVisible();
        // Passes the event on so that QWidget's own show handling still runs after the sample is
        // taken.
        QWidget::showEvent(event);
    }
};

// Gives back HOME, QTX750_RUNTIME_DIR and the working folder a test changes
// to point the program's runtime folder elsewhere.
class EnvironmentGuard
{
public:
    EnvironmentGuard() = default;
    // Copying is deleted so that only one guard writes the saved values back on destruction.
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    // Each saved variable is restored as it was: a saved value is put back, and a variable that
    // was unset before is unset again rather than left set but empty. The working folder is
    // restored after the variables.
    ~EnvironmentGuard()
    {
        for (const auto &[name, value] : m_variables) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        QDir::setCurrent(m_current);
    }

private:
    // Returns nullopt for an unset variable. qgetenv alone gives an empty array both when a
    // variable is unset and when it is set to empty, so it cannot tell the two apart.
    static std::optional<QByteArray> Variable(const char *name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }

    // These member initialisers read the environment at construction. The guard must therefore be
    // declared before a test changes anything. Only HOME and QTX750_RUNTIME_DIR are covered, so
    // XDG_RUNTIME_DIR needs a guard of its own.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_variables{
        {"HOME", Variable("HOME")},
        {"QTX750_RUNTIME_DIR", Variable("QTX750_RUNTIME_DIR")}};
    // Captured at construction and put back by the destructor, so a test may change the working
    // folder to resolve a relative runtime folder.
    QString m_current = QDir::currentPath();
};

}  // namespace

// The slots are QtTest cases, run in the order they are declared. Each slot ending in _data fills
// the rows for the test of the same name, which then runs once per row.
class TestSplash : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data();
    void versionText();
    void buildVersionFromCompileDefinitions();
    void labelsAndSize();

    void handOver_data();
    void handOver();
    void timerHandsOverOnce();

    void lockRefusesSecond();
    void lockFreedWithItsHolder();
    void staleLockTakenOver();

    void laterCopyIsHeard_data();
    void laterCopyIsHeard();
    void nobodyListeningIsNotHeard();
    void leftoverSocketFileIsReplaced();
    void socketOutlivesAConnectionItCannotTake();

    void runtimeFolderMustBePrivate_data();
    void runtimeFolderMustBePrivate();
    void runtimeFolderIsTheSameWithOrWithoutXdgRuntimeDir();
    void startsGivenAnotherRuntimeFolderDoNotMeet();
};

// Each row gives four numbers, and the expected text keeps the first, second and fourth. For
// example, {3,1,0,12} becomes "Version 3.1.12".
void TestSplash::versionText_data()
{
    // clang-format off
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.0.0.8") << QList<int>{2, 0, 0, 8} << "Version 2.0.8";
    QTest::newRow("3.1.0.12") << QList<int>{3, 1, 0, 12} << "Version 3.1.12";
    // Here the third number is 7 and is dropped, so the fourth number, 0, ends the text: "Version
    // 1.4.0".
    QTest::newRow("third number dropped") << QList<int>{1, 4, 7, 0} << "Version 1.4.0";
    // clang-format on
}

void TestSplash::versionText()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QString, expected);
    // The indexes assume that every row supplies exactly four numbers.
    QCOMPARE(VersionLabelText(numbers[0], numbers[1], numbers[2], numbers[3]), expected);
}

void TestSplash::buildVersionFromCompileDefinitions()
{
    // The expected text is built from the three compile definitions major, minor and tweak, in
    // that order.
    const QString expected =
        QStringLiteral("Version %1.%2.%3").arg(QTX_VERSION_MAJOR).arg(QTX_VERSION_MINOR).arg(QTX_VERSION_TWEAK);
    QCOMPARE(BuildVersionLabelText(), expected);
    FakeMain main;
    SplashForm splash(&main);
    // The constructed form's version label must show the same text that BuildVersionLabelText
    // returns.
    QCOMPARE(splash.findChild<QLabel *>("lblVersion")->text(), expected);
}

void TestSplash::labelsAndSize()
{
    FakeMain main;
    SplashForm splash(&main);
    QCOMPARE(splash.objectName(), QStringLiteral("frmSplash"));
    QVERIFY(splash.isWindow());
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(splash.windowTitle().isEmpty());
    // Both sides go through the same twips conversion against the splash, so the check holds
    // whatever the screen's dpi.
    QCOMPARE(splash.size(), QSize(TwipsToPixels(5355, &splash), TwipsToPixels(3345, &splash)));

    auto *product = splash.findChild<QLabel *>("lblProductName");
    QVERIFY(product);
    QCOMPARE(product->text(), QStringLiteral("QTX750"));
    QCOMPARE(product->font().pointSizeF(), 21.75);
    QCOMPARE(product->font().weight(), QFont::Normal);
    // Times New Roman, or the metric twin that stands in for it here.
    const QString family = QFontInfo(product->font()).family();
    QVERIFY2(family == "Times New Roman" || family == "Liberation Serif", qPrintable(family));
    // The label's rectangle is given in twips relative to the splash: x 3480, y 360, width 1935,
    // height 615.
    QCOMPARE(product->geometry(),
             QRect(TwipsToPixels(3480, &splash), TwipsToPixels(360, &splash), TwipsToPixels(1935, &splash),
                   TwipsToPixels(615, &splash)));

    // The timer is single-shot at 2000 ms and already running after construction, before show is
    // ever called.
    QCOMPARE(splash.timer()->interval(), 2000);
    QVERIFY(splash.timer()->isSingleShot());
    QVERIFY(splash.timer()->isActive());
}

void TestSplash::handOver_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("handsOver");
    // Letter and digit keys hand over. Shift alone, arrows and function keys do not. A double
    // click hands over only on the picture, not on the product label, and a single click never
    // does.
    QTest::newRow("letter key") << "key a" << true;
    QTest::newRow("digit key") << "key 7" << true;
    QTest::newRow("shift alone") << "key shift" << false;
    QTest::newRow("arrow") << "key left" << false;
    QTest::newRow("function key") << "key f5" << false;
    QTest::newRow("double click on the picture") << "dblclick picture" << true;
    QTest::newRow("double click on the product name") << "dblclick label" << false;
    QTest::newRow("single click") << "click picture" << false;
    // clang-format on
}

void TestSplash::handOver()
{
    QFETCH(QString, how);
    QFETCH(bool, handsOver);
    FakeMain main;
    SplashForm splash(&main);
    main.splash = &splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));

    // This point is 10 pixels in from the left edge and 10 up from the bottom. It lies clear of
    // the product label, which starts 3480 twips across and 360 down.
    const QPoint onPicture(10, splash.height() - 10);
    // Each row's text maps to exactly one simulated event, sent to the splash or, for the label
    // row, to the label at its centre.
    if (how == "key a")
        QTest::keyClick(&splash, Qt::Key_A);
    else if (how == "key 7")
        QTest::keyClick(&splash, Qt::Key_7);
    else if (how == "key shift")
        QTest::keyClick(&splash, Qt::Key_Shift);
    else if (how == "key left")
        QTest::keyClick(&splash, Qt::Key_Left);
    else if (how == "key f5")
        QTest::keyClick(&splash, Qt::Key_F5);
    else if (how == "dblclick picture")
        QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, onPicture);
    else if (how == "dblclick label")
        QTest::mouseDClick(splash.findChild<QLabel *>("lblProductName"), Qt::LeftButton);
    else if (how == "click picture")
        QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, onPicture);

    // After the event, the hand-over flag, the main window's visibility and the splash's
    // visibility must all agree: the splash is hidden exactly when the main window shows.
    QCOMPARE(splash.handedOver(), handsOver);
    QCOMPARE(main.isVisible(), handsOver);
    QCOMPARE(splash.isVisible(), !handsOver);
    if (handsOver) {
        QCOMPARE(main.shows, 1);
        // Hidden first, then the main window shown.
        QVERIFY(!main.splashVisibleAtShow);
        // The timer must be stopped so that it cannot trigger a second hand-over later.
        QVERIFY(!splash.timer()->isActive());
    }
}

void TestSplash::timerHandsOverOnce()
{
    FakeMain main;
    SplashForm splash(&main);
    main.splash = &splash;
    splash.show();
    // The tick itself, without waiting out the two seconds.
    QVERIFY(QMetaObject::invokeMethod(splash.timer(), "timeout", Qt::DirectConnection));
    QVERIFY(splash.handedOver());
    QVERIFY(main.isVisible());
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.timer()->isActive());
    // A key after the hand-over changes nothing.
    main.hide();
    splash.handOver();
    QCOMPARE(main.shows, 1);
}

void TestSplash::lockRefusesSecond()
{
    QTemporaryDir dir;
    SingleInstanceLock first(dir.path());
    // Two lock objects share one folder. Even within a single process, the second must refuse
    // while the first holds the lock.
    SingleInstanceLock second(dir.path());
    QVERIFY(first.tryLock());
    QVERIFY(!second.tryLock());
    // The lock file is named qtx750.lock inside the folder given to the constructor.
    QCOMPARE(first.path(), dir.filePath("qtx750.lock"));
}

void TestSplash::lockFreedWithItsHolder()
{
    QTemporaryDir dir;
    {
        // This scope ends by destroying the holder, and that destruction alone must free the lock
        // for the next object.
        SingleInstanceLock first(dir.path());
        QVERIFY(first.tryLock());
    }
    SingleInstanceLock next(dir.path());
    QVERIFY(next.tryLock());
}

void TestSplash::staleLockTakenOver()
{
    // A lock file naming a process that has ended, as a crashed copy leaves it.
    QTemporaryDir dir;
    // /bin/true starts and exits at once, leaving a process id whose process has ended.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    QVERIFY(gone.waitForStarted(5000));
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    QFile file(dir.filePath("qtx750.lock"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes the three-line layout that QLockFile uses: process id, application name, host name.
    // The lock must see that the named process is gone on this host and take the file over.
    file.write(QByteArray::number(deadPid) + "\nqtx750\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    file.close();

    SingleInstanceLock lock(dir.path());
    QVERIFY(lock.tryLock());
}

void TestSplash::laterCopyIsHeard_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    // An empty path means the later copy only asks the running copy to come forward, without
    // opening a file.
    QTest::newRow("only come forward") << QString();
    QTest::newRow("blanks") << QStringLiteral("/home/tech/radio sites/SITE 7.QTX");
    QTest::newRow("letters beyond ASCII") << QStringLiteral("/home/tech/Ärger/ЖЯ 1.qtx");
    // The raw exchange in socketOutlivesAConnectionItCannotTake ends each request with a line end.
    // A line end inside a path must still arrive intact, and %20 must come back as typed, not as a
    // blank.
    QTest::newRow("a line end and a percent sign") << QStringLiteral("/tmp/a\nb%20c.QTX");
    // clang-format on
}

void TestSplash::laterCopyIsHeard()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    InstanceServer server(dir.path());
    QVERIFY(server.listen());
    // The socket file is named qtx750.socket inside the given folder.
    QCOMPARE(server.socketPath(), dir.filePath("qtx750.socket"));
    QStringList heard;
    connect(&server, &InstanceServer::requested, this, [&heard](const QString &p) { heard << p; });

    // The later copy blocks while it talks; the running copy answers from its event loop.
    std::future<bool> told = std::async(std::launch::async, [&] { return TellRunningCopy(path, dir.path(), 5000); });
    QTRY_COMPARE(heard, QStringList{path});
    // get() joins the thread. True means the running copy answered.
    QVERIFY(told.get());
}

void TestSplash::nobodyListeningIsNotHeard()
{
    QTemporaryDir dir;
    // With no socket file at all, the call must give up within its 300 ms limit and report false.
    QVERIFY(!TellRunningCopy(QStringLiteral("/tmp/A.QTX"), dir.path(), 300));
    // A server that connects and never answers is given up on as well.
    QLocalServer mute;
    QVERIFY(mute.listen(dir.filePath("qtx750.socket")));
    std::future<bool> told =
        std::async(std::launch::async, [&] { return TellRunningCopy(QStringLiteral("/tmp/A.QTX"), dir.path(), 500); });
    // Events are processed while waiting so that the mute server accepts the connection. The
    // caller must then time out after 500 ms and return false.
    while (told.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QVERIFY(!told.get());
}

void TestSplash::leftoverSocketFileIsReplaced()
{
    // A crashed copy leaves its socket file; nobody answers on it.
    QTemporaryDir dir;
    // An empty regular file sits where the socket file belongs. listen must succeed regardless,
    // and a later caller must reach the new server.
    QFile leftover(dir.filePath("qtx750.socket"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    InstanceServer server(dir.path());
    QVERIFY(server.listen());
    bool heard = false;
    connect(&server, &InstanceServer::requested, this, [&heard] { heard = true; });
    std::future<bool> told =
        std::async(std::launch::async, [&] { return TellRunningCopy(QString(), dir.path(), 5000); });
    QTRY_VERIFY(heard);
    QVERIFY(told.get());
}

void TestSplash::socketOutlivesAConnectionItCannotTake()
{
    QTemporaryDir dir;
    InstanceServer server(dir.path());
    QVERIFY(server.listen());
    QStringList heard;
    connect(&server, &InstanceServer::requested, this, [&heard](const QString &p) { heard << p; });

    // The later copy's end of the line, made while handles are still free.
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(caller >= 0);
    const auto closeCaller = qScopeGuard([caller] { ::close(caller); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(server.socketPath());
    // Copies the path bytes without a terminator. The zeroed address supplies one as long as the
    // name is shorter than sun_path.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    // Every handle of this process taken: the running copy cannot accept.
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &old) == 0);
    rlimit low = old;
    // The soft limit is capped at 512 so that exhausting the handles takes a bounded number of
    // dups. The hard limit is left alone so the old limit can be restored.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    std::vector<int> taken;
    // This guard closes the handles and restores the limit even if a check returns early. The
    // explicit give-back below clears taken, so nothing is closed twice.
    const auto giveBack = qScopeGuard([&] {
        for (int fd : taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old);
    });
    // Each dup takes the lowest free number until none remain.
    for (int fd; (fd = ::dup(caller)) >= 0;)
        taken.push_back(fd);
    // EMFILE confirms that the dups stopped at the per-process limit and not for some other
    // reason.
    QCOMPARE(errno, EMFILE);
    QVERIFY(::connect(caller, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    // The event loop runs for 300 ms so that the server notices the pending connection while it
    // cannot accept it.
    QTest::qWait(300);  // the running copy tries, and fails, to take it

    // Handles free again: the knock that waited is answered, and so is a new one.
    for (int fd : taken)
        ::close(fd);
    taken.clear();
    ::setrlimit(RLIMIT_NOFILE, &old);
    // The socket file must still exist, meaning the failed accept did not tear down the listening
    // server.
    QVERIFY(QFileInfo::exists(server.socketPath()));
    // Writes the raw request: the path and a line end, 11 bytes in all.
    QVERIFY(::write(caller, "/tmp/A.QTX\n", 11) == 11);
    QTRY_COMPARE(heard, QStringList{"/tmp/A.QTX"});
    // The answer went out before the request was reported.
    char answer[8] = {};
    // A non-blocking read must find the 3-byte "ok\n" already waiting, so the answer went out
    // before requested was emitted. The buffer keeps one zero byte for the terminator.
    QCOMPARE(::recv(caller, answer, sizeof answer - 1, MSG_DONTWAIT), ssize_t(3));
    QCOMPARE(QByteArray(answer), QByteArray("ok\n"));
    // A fresh caller proves that the server still accepts new connections after the failure.
    std::future<bool> told =
        std::async(std::launch::async, [&] { return TellRunningCopy(QStringLiteral("/tmp/B.QTX"), dir.path(), 5000); });
    QTRY_COMPARE(heard, (QStringList{"/tmp/A.QTX", "/tmp/B.QTX"}));
    QVERIFY(told.get());
}

void TestSplash::runtimeFolderMustBePrivate_data()
{
    QTest::addColumn<bool>("given");    // named by QTX750_RUNTIME_DIR, as the demo does
    QTest::addColumn<QString>("made");  // what is there before the program looks
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<QString>("refusal");  // empty: taken
    // Any group or other permission bit causes a refusal. The reason text gives only the
    // permission bits, so mode 01777 is reported as 777.
    struct Row
    {
        const char *name;
        QString made;
        int mode;
        bool otherOwner;
        QString refusal;
    };
    // clang-format off
    const Row rows[] = {
        {"missing: made private",      QString(),                 0,     false, QString()},
        {"private folder",             QStringLiteral("folder"),  0700,  false, QString()},
        {"open to everyone",           QStringLiteral("folder"),  0777,  false, QStringLiteral("is open to other users (mode 777)")},
        {"group may read",             QStringLiteral("folder"),  0750,  false, QStringLiteral("is open to other users (mode 750)")},
        {"sticky like /tmp",           QStringLiteral("folder"),  01777, false, QStringLiteral("is open to other users (mode 777)")},
        {"another user's",             QStringLiteral("folder"),  0700,  true,  QStringLiteral("belongs to another user")},
        {"a link to a private folder", QStringLiteral("link"),    0700,  false, QStringLiteral("is not a folder")},
        {"a file",                     QStringLiteral("file"),    0600,  false, QStringLiteral("is not a folder")},
    };
    // clang-format on
    // The same rules in the home's place and in a place given for the demo.
    for (bool given : {false, true}) {
        // Every row is added twice, once for the home's folder and once for a given folder, making
        // 16 rows named like "given, a file".
        for (const Row &row : rows) {
            QTest::addRow("%s, %s", given ? "given" : "home's", row.name)
                << given << row.made << row.mode << row.otherOwner << row.refusal;
        }
    }
}

void TestSplash::runtimeFolderMustBePrivate()
{
    QFETCH(bool, given);
    QFETCH(QString, made);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(QString, refusal);
    // Giving a folder to another owner needs root, so that row is skipped for other users.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir home;
    // Declared before any qputenv so that the guard captures the original values.
    const EnvironmentGuard environment;
    qputenv("HOME", QFile::encodeName(home.path()));
    QString folder;
    if (given) {
        // Only the parent, demo, is created. Whether runtime itself exists depends on the row.
        folder = home.filePath("demo/runtime");
        qputenv("QTX750_RUNTIME_DIR", QFile::encodeName(folder));
        QVERIFY(QDir().mkpath(home.filePath("demo")));
    } else {
        qunsetenv("QTX750_RUNTIME_DIR");
        // The home case resolves to .cache/qtx750-runtime under HOME. Its parent .cache is created
        // here.
        folder = RuntimeFolderFor(home.path());
        QCOMPARE(folder, home.filePath(".cache/qtx750-runtime"));
        QVERIFY(QDir().mkpath(home.filePath(".cache")));
    }
    const QByteArray name = QFile::encodeName(folder);
    if (made == "folder") {
        QVERIFY(::mkdir(name.constData(), 0700) == 0);
        // mkdir's mode is reduced by the umask, so chmod afterwards sets the exact bits, including
        // the sticky bit.
        QVERIFY(::chmod(name.constData(), mode_t(mode)) == 0);
        if (otherOwner)
            QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    } else if (made == "link") {
        QVERIFY(::mkdir(QFile::encodeName(home.filePath("elsewhere")).constData(), 0700) == 0);
        // The link points at a private folder, yet it must still be refused as not a folder.
        QVERIFY(QFile::link(home.filePath("elsewhere"), folder));
    } else if (made == "file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // As the program asks: the folder, or none with the reason.
    QString problem;
    const QString taken = RuntimeFolder(&problem);
    // The problem text is the folder path, a space, then the reason. It is empty when the folder
    // is taken.
    QCOMPARE(problem, refusal.isEmpty() ? QString() : folder + ' ' + refusal);
    QCOMPARE(taken, refusal.isEmpty() ? folder : QString());
    struct stat status = {};
    // lstat examines the link itself rather than the folder it points to.
    QVERIFY(::lstat(name.constData(), &status) == 0);
    if (!taken.isEmpty()) {
        QVERIFY(S_ISDIR(status.st_mode));
        // A missing folder must have been created with exactly mode 0700.
        QCOMPARE(int(status.st_mode & 07777), 0700);
        // The lock and the socket find room in it.
        SingleInstanceLock lock(folder);
        QVERIFY(lock.tryLock());
        // holder reports the process id recorded in the lock, which is this test's own.
        QCOMPARE(lock.holder(), QCoreApplication::applicationPid());
        InstanceServer server(folder);
        QVERIFY(server.listen());
    } else if (made == "folder") {
        // Refused, and left as it was: nothing of ours in it.
        QCOMPARE(int(status.st_mode & 07777), mode);
        // A refused folder keeps its mode and stays empty: no lock or socket was created in it.
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
    }
}

void TestSplash::startsGivenAnotherRuntimeFolderDoNotMeet()
{
    QTemporaryDir home;
    const EnvironmentGuard environment;
    qputenv("HOME", QFile::encodeName(home.path()));

    // The user's copy, set to the real radio, runs.
    qunsetenv("QTX750_RUNTIME_DIR");
    // Called with QTX750_RUNTIME_DIR unset, so the folder comes from HOME.
    const QString users = RuntimeFolder();
    QCOMPARE(users, home.filePath(".cache/qtx750-runtime"));
    SingleInstanceLock running(users);
    QVERIFY(running.tryLock());
    InstanceServer door(users);
    QVERIFY(door.listen());
    QStringList heard;
    connect(&door, &InstanceServer::requested, this, [&heard](const QString &p) { heard << p; });

    // The demo's copy, given a folder of its own (an empty value is none given).
    qputenv("QTX750_RUNTIME_DIR", QByteArray());
    // Set but empty is treated as unset, giving the user's folder.
    QCOMPARE(RuntimeFolder(), users);
    QDir::setCurrent(home.path());
    // A relative value is resolved against the working folder changed above, so it becomes
    // home/demo/runtime.
    qputenv("QTX750_RUNTIME_DIR", "demo/runtime");
    const QString demos = RuntimeFolder();
    QCOMPARE(demos, home.filePath("demo/runtime"));
    SingleInstanceLock demo(demos);
    // A different folder means a different lock, so both copies can hold one.
    QVERIFY2(demo.tryLock(), "the demo's copy must start beside the user's");
    // Nobody listens in the demo's folder yet. Processing events afterwards lets the user's server
    // receive anything that might have reached it.
    QVERIFY(!TellRunningCopy(QString(), demos, 100));
    QCoreApplication::processEvents();
    QVERIFY(heard.isEmpty());

    // A second start of the demo meets the demo's copy, not the user's.
    InstanceServer demoDoor(demos);
    QVERIFY(demoDoor.listen());
    QStringList demoHeard;
    connect(&demoDoor, &InstanceServer::requested, this, [&demoHeard](const QString &p) { demoHeard << p; });
    // RuntimeFolder() with the same environment again gives the demo's folder, whose lock is
    // already held.
    SingleInstanceLock secondDemo(RuntimeFolder());
    QVERIFY(!secondDemo.tryLock());
    std::future<bool> told = std::async(std::launch::async, [&] { return TellRunningCopy(QString(), demos, 5000); });
    QTRY_COMPARE(demoHeard, QStringList{QString()});
    QVERIFY(told.get());
    // The user's copy heard nothing throughout.
    QVERIFY(heard.isEmpty());
}

void TestSplash::runtimeFolderIsTheSameWithOrWithoutXdgRuntimeDir()
{
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    // XDG_RUNTIME_DIR is outside EnvironmentGuard, so it is saved and restored by hand here.
    const QByteArray oldHome = qgetenv("HOME");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    qputenv("HOME", QFile::encodeName(home.path()));

    qunsetenv("XDG_RUNTIME_DIR");
    QString problem;
    const QString without = RuntimeFolder(&problem);
    QVERIFY2(!without.isEmpty(), qPrintable(problem));
    // A private runtime folder of its own, and a shared one: neither moves it.
    for (const QString &runtime : {elsewhere.path(), QStringLiteral("/tmp")}) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QCOMPARE(RuntimeFolder(&problem), without);
    }
    QCOMPARE(without, home.filePath(".cache/qtx750-runtime"));

    // So a start with it and a start without it meet at one lock.
    SingleInstanceLock first(without);
    QVERIFY(first.tryLock());
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstanceLock second(RuntimeFolder());
    QVERIFY(!second.tryLock());
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
