// A main window with its child-window area, the shared state and scripted
// dialogs: what the File commands need, without the real main window.
#pragma once

#include "support/image_bytes.h"
#include "support/workspace_harness.h"

#include <QByteArray>
#include <QFile>
#include <QLabel>

#include <memory>

namespace qtx::test {

struct FileHarness : WorkspaceHarness
{
    FileHarness() { state.helpTopic = HelpTopicText(HelpTopic::About); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A child window standing in for an open editor, to see that a command closes it.
    void openStandInChild(const QString &key = keys::Help)
    {
        workspace->show(key, [] { return new QLabel(QStringLiteral("stand-in")); });
    }

    std::vector<ScriptedDialogService::Shown> shownOf(ScriptedDialogService::Shown::Kind kind) const
    {
        std::vector<ScriptedDialogService::Shown> out;
        for (const auto &s : dialogs.shown) {
            if (s.kind == kind)
                out.push_back(s);
        }
        return out;
    }
};

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An image unlike the default one in every part that a mixed read would show:
// band 3 (UHF 450-470), another name, and the kept bytes at the end.
inline MemoryImage OtherImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    ApplyBand(3, image, band);
    SetImageName(image, "SITE 7  ");
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, static_cast<uint8_t>(i));
    return image;
}

}  // namespace qtx::test
