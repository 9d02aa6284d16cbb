/*
 * Plays each sound through a QSoundEffect kept by its source string, so the sound can go on after
 * play has returned and a repeat reuses the same effect.
 */
#include "BeepPlayer.h"

#include <QHash>
#include <QSoundEffect>
#include <QUrl>

namespace norvik {

namespace {

class SoundEffectPlayer : public BeepPlayer {
public:
    void play(const QString &source) override
    {
        try {
            auto &effect = m_effects[source];
            if (!effect) {
                effect = std::make_shared<QSoundEffect>();
                // QSoundEffect takes a URL: ":/media/good.wav" becomes "qrc:/media/good.wav",
                // anything else a local file URL.
                effect->setSource(source.startsWith(QLatin1Char(':'))
                                      ? QUrl(QStringLiteral("qrc") + source)
                                      : QUrl::fromLocalFile(source));
                effect->setLoopCount(1);
            }
            effect->play();
        } catch (...) {
            // A beep is never worth an error.
        }
    }

private:
    QHash<QString, std::shared_ptr<QSoundEffect>> m_effects;
};

} // namespace

std::unique_ptr<BeepPlayer> makeSoundEffectPlayer()
{
    return std::make_unique<SoundEffectPlayer>();
}

} // namespace norvik
