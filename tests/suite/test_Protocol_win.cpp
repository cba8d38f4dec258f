// What the protocol file is on Windows: readable by its owner only through an access list of its
// own (nothing inherited from the folder), or also by the owner's primary group where the suite
// lets the group read.
#include "ProtocolFixture.h"

#include "suite/SuiteSettings.h"

#include <QDir>

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace {

QString sidText(PSID sid)
{
    LPWSTR s = nullptr;
    if (!ConvertSidToStringSidW(sid, &s))
        return {};
    const QString text = QString::fromWCharArray(s);
    LocalFree(s);
    return text;
}

QString tokenSid(TOKEN_INFORMATION_CLASS what)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    QByteArray buffer(256, '\0');
    DWORD size = 0;
    QString text;
    if (GetTokenInformation(token, what, buffer.data(), DWORD(buffer.size()), &size))
        text = sidText(what == TokenUser ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                         : reinterpret_cast<TOKEN_PRIMARY_GROUP *>(buffer.data())->PrimaryGroup);
    CloseHandle(token);
    return text;
}

struct Access {
    QString sid;
    ACCESS_MASK mask;
    bool operator==(const Access &o) const { return sid == o.sid && mask == o.mask; }
};

void PrintTo(const Access &a, std::ostream *os) { *os << a.sid.toStdString() << " 0x" << std::hex << a.mask; }

// The entries of the file's access list (all of them "allowed"), and whether it is protected
// from inheriting the folder's.
QList<Access> accessList(const QString &path, bool *isProtected)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd)
            != ERROR_SUCCESS
        || !dacl)
        return {};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    *isProtected = control & SE_DACL_PROTECTED;
    QList<Access> out;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)))
            break;
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            out.append({QStringLiteral("type %1").arg(ace->AceType), 0});
            continue;
        }
        auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
        out.append({sidText(&allowed->SidStart), allowed->Mask});
    }
    LocalFree(sd);
    return out;
}

// Wine keeps no access list of a file of its own: it turns the list into Unix mode bits and reads
// back a list made from them (the system and the user, full access), so there the list cannot be
// looked at, only that creating the file with it works.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(ProtocolTest, FilesAreReadableByTheOwnerOnlyUnlessTheSuiteLetsTheGroupRead)
{
    const QString user = tokenSid(TokenUser);
    const QString group = tokenSid(TokenPrimaryGroup);
    ASSERT_FALSE(user.isEmpty());
    QTemporaryDir home;
    const SuiteSettings before = SuiteSettings::current();
    SuiteSettings::install(SuiteSettings::read(SuiteHome(home.path())));

    AEProtokollClass owner;
    setUp(owner, "eigen");
    QFile ini(SuiteHome::current().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Protokoll]\r\nGruppeDarfLesen=1\r\n");
    ini.close();
    SuiteSettings::install(SuiteSettings::read(SuiteHome(home.path()))); // as at a new start
    AEProtokollClass withGroup;
    setUp(withGroup, "gruppe");
    // The owner writes and reads both.
    owner.WriteEntry(1, seven("OpenTL", ""));
    withGroup.WriteEntry(1, seven("OpenTL", ""));
    EXPECT_EQ(fileLines(owner.filePath()).size(), 1);
    EXPECT_EQ(fileLines(withGroup.filePath()).size(), 1);
    SuiteSettings::install(before);
    if (underWine())
        GTEST_SKIP() << "Wine keeps no access lists of files";

    bool isProtected = false;
    EXPECT_EQ(accessList(owner.filePath(), &isProtected), QList<Access>({{user, FILE_ALL_ACCESS}}));
    EXPECT_TRUE(isProtected) << "nothing inherited from the folder";
    isProtected = false;
    EXPECT_EQ(accessList(withGroup.filePath(), &isProtected),
              QList<Access>({{user, FILE_ALL_ACCESS}, {group, FILE_GENERIC_READ}}));
    EXPECT_TRUE(isProtected);
}

} // namespace
