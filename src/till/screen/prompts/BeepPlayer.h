#pragma once

#include <QString>
#include <memory>

namespace norvik {

// Plays a sound file (a path or a ":/" resource) once, without waiting. Errors are swallowed.
class BeepPlayer {
public:
    virtual ~BeepPlayer() = default;
    virtual void play(const QString &source) = 0;
};

// The player of the sound system, one sound effect per file, made when first played.
std::unique_ptr<BeepPlayer> makeSoundEffectPlayer();

// The built-in sounds.
inline const QString GoodBeepResource = QStringLiteral(":/media/good.wav");
inline const QString BadBeepResource = QStringLiteral(":/media/bad.wav");

} // namespace norvik
