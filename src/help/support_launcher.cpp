#include "help/support_launcher.h"

#include "settings/settings.h"

#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qtx {

namespace {

// The shipped password, held only as its salted hash.
constexpr const char *kShippedSalt = "662165f9e34b5b10ef9680c0f627e1a0";
constexpr const char *kShippedHash = "9239b8c36fafd36fa04fb1b54a2ffdcec1a968dbbd4175ebf21b1806cc9f50b0";

const QString kWrongPassword = QStringLiteral("Wrong password. Please call technical support for assistance.");

QByteArray HashOf(const QByteArray &salt, const QString &password)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    return hash.result();
}

// Looks at every byte whatever the first difference, so the time taken does
// not tell how much of a guess was right.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

bool SupportPasswordAccepted(const Settings &settings, const QString &typed)
{
    QString saltHex = settings.supportPasswordSalt();
    QString hashHex = settings.supportPasswordHash();
    if (saltHex.isEmpty() || hashHex.isEmpty()) {
        saltHex = QString::fromLatin1(kShippedSalt);
        hashHex = QString::fromLatin1(kShippedHash);
    }
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    const QByteArray expected = QByteArray::fromHex(hashHex.toLatin1());
    return SameBytes(HashOf(salt, typed), expected);
}

QString SupportProgramPath(const QString &programDir)
{
#ifdef Q_OS_WIN
    return QDir(programDir).filePath(QStringLiteral("farlink/farlink.exe"));
#else
    return QDir(programDir).filePath(QStringLiteral("farlink/farlink"));
#endif
}

void LaunchSupport(AppContext &ctx, QWidget *parent)
{
    const std::optional<QString> typed =
        ctx.dialogs.inputText(parent, QStringLiteral("Enter Password"), QStringLiteral("Password Required"), true);
    if (!typed || !SupportPasswordAccepted(ctx.settings, *typed)) {
        ctx.dialogs.message(parent, kWrongPassword, QString(), DialogService::Ok, DialogService::Icon::None);
        return;
    }
    // Started on its own, no shell in between, and forgotten: a support program
    // that is missing or will not start is not this program's business.
    const QString program = SupportProgramPath(ctx.state.programDir);
    QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

}  // namespace qtx
