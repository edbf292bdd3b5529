// Extended attributes as tests set and read them: a user. attribute and a
// POSIX access ACL, written as the kernel stores it, so no ACL library or
// setfacl is needed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <cstdint>

namespace qtx::test {

constexpr const char kAccessAclName[] = "system.posix_acl_access";

// An access ACL that lets `user` read and write besides the owner: what
// "setfacl -m u:USER:rw" leaves on a 0644 file.
inline QByteArray AclGrantingWrite(uid_t user)
{
    QByteArray bytes;
    const auto put = [&bytes](const void *data, int size) { bytes.append(static_cast<const char *>(data), size); };
    const uint32_t version = htole32(POSIX_ACL_XATTR_VERSION);
    put(&version, sizeof version);
    const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        const posix_acl_xattr_entry e{htole16(tag), htole16(perm), htole32(id)};
        put(&e, sizeof e);
    };
    const uint32_t none = static_cast<uint32_t>(ACL_UNDEFINED_ID);
    entry(ACL_USER_OBJ, ACL_READ | ACL_WRITE, none);
    entry(ACL_USER, ACL_READ | ACL_WRITE, user);
    entry(ACL_GROUP_OBJ, ACL_READ, none);
    entry(ACL_MASK, ACL_READ | ACL_WRITE, none);
    entry(ACL_OTHER, ACL_READ, none);
    return bytes;
}

// Sets attribute `name` of `path`; false with errno when the file system refuses.
inline bool SetAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), std::size_t(value.size()), 0) == 0;
}

// The value of attribute `name` of `path`, "(none)" when it has none.
inline QByteArray AttributeOf(const QString &path, const char *name)
{
    QByteArray value(4096, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), std::size_t(value.size()));
    return size < 0 ? QByteArray("(none)") : value.left(int(size));
}

}  // namespace qtx::test
