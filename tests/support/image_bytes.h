// Bytes as tests compare them: an image's 128 and a file's whole content.
#pragma once

#include "image/memory_image.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qtx::test {

inline QByteArray ImageBytes(const MemoryImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes().data()), kImageSize);
}

// The whole file; empty when it cannot be read.
inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace qtx::test
