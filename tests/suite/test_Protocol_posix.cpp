// What the protocol file is on Linux: its mode, and a full disk (/dev/full).
#include "ProtocolFixture.h"

#include "errors/VbError.h"
#include "suite/SuiteSettings.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The protocol holds client and employee ids: only its owner may read it, and the owner's group
// only where the suite's main settings file says so.
TEST_F(ProtocolTest, FilesAreReadableByTheOwnerOnlyUnlessTheSuiteLetsTheGroupRead)
{
    const mode_t old = ::umask(0);
    QTemporaryDir home;
    const SuiteSettings before = SuiteSettings::current();
    SuiteSettings::install(SuiteSettings::read(SuiteHome(home.path())));
    AEProtokollClass owner;
    setUp(owner, "eigen");
    EXPECT_EQ(QFileInfo(owner.filePath()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    QFile ini(SuiteHome::current().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Protokoll]\nGruppeDarfLesen=1\n");
    ini.close();
    SuiteSettings::install(SuiteSettings::read(SuiteHome(home.path()))); // as at a new start
    AEProtokollClass group;
    setUp(group, "gruppe");
    EXPECT_EQ(QFileInfo(group.filePath()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    SuiteSettings::install(before);
    ::umask(old);
}

// A write that fails names its cause; the entry leaves nothing behind, and the caller gets the
// error (the run then stops before its next statement). The protocol file is swapped for
// /dev/full, which answers every write with "no space left".
TEST_F(ProtocolTest, AFullDiskIsNamedAndLeavesNoHalfEntry)
{
    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    int fd = -1;
    const QByteArray target = QFile::encodeName(QFileInfo(path()).canonicalFilePath());
    for (int n = 0; n < 1024 && fd < 0; ++n) {
        char buf[4096];
        const ssize_t len = ::readlink(("/proc/self/fd/" + std::to_string(n)).c_str(), buf, sizeof buf);
        if (len > 0 && QByteArray(buf, len) == target)
            fd = n;
    }
    ASSERT_GE(fd, 0);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, fd), 0);
    ::close(full);
    try {
        p.WriteEntry(1, seven("mConvertMandanten", "UPDATE Person_v4 SET ..."));
        FAIL() << "a full disk must not pass";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_TRUE(e.description().contains("Auf dem Datenträger ist nicht genug Speicherplatz"))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path())));
    }
    EXPECT_EQ(fileLines(path()).size(), 1);
}

// Root may write into a read-only directory; anyone else is refused at set-up.
TEST_F(ProtocolTest, AReadOnlyDirectoryIsRefusedAtSetUp)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only directory";
    const QString ro = dir.path() + "/nurlesen";
    ASSERT_TRUE(QDir().mkdir(ro));
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    try {
        AEProtokollClass().SetDirectory(ro);
        ADD_FAILURE() << ro.toStdString();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains(ro)) << e.description().toStdString();
    }
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
