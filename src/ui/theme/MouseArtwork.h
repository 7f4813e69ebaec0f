#pragma once

#include "model/PetMood.h"
#include "ui/theme/MouseDrawState.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

// The mascot, drawn in code: a round-eared mouse peeking out of a blue folder with a
// golden bell in its right paw. Everything is drawn from scratch on every call, nothing
// is cached: the desktop pet redraws it thirty times a second and the tray regenerates
// its icon on every step of a ring.
class MouseArtwork {
public:
    MouseArtwork() = delete;

    // One frame fitted into the centred square of the shorter side of `rect` (never
    // stretched). The painter's state (transform, pen, brush, opacity, composition mode,
    // render hints) is the same afterwards.
    static void drawBurrowlyMouse(QPainter &painter, const QRectF &rect, const MouseDrawState &state);
    // Only the shadow under the folder and the folder's front that casts it, exactly as a
    // frame with dropShadow draws them: a layer of it stands in for that part of every frame.
    static void drawFolderShadow(QPainter &painter, const QRectF &rect);

    // The one-colour silhouette for the panel: 44 x 36 pixels at a device pixel ratio of
    // 2 (22 x 18 logical), black on transparent (alpha 0.45 when offline) with the inner
    // ears, eyes and nose cut out to transparency.
    static QImage makeStatusBarImage(bool hasAlert, bool isWorking, bool isOffline, qreal bellSwing);

    // The application icon at rest, ringing, inset by 4 % of `size` on every side.
    static QImage makeAppIconImage(int size = 256);
    // The same drawing as an icon that draws itself at whatever size it is asked for.
    static QIcon makeAppIcon();
    static MouseDrawState appIconState();

    // How far the parts that turn or travel reach, in grid units, so that a painter of
    // frames can tell which motions a device pixel shows: the ear's rim about its centre
    // (the head is drawn at headScale), the bell's rim below its handle (at bellScale), the
    // lift of the thinking dots and of the sleep letters over one phase.
    static constexpr double headScale = 1.46;
    static constexpr double earRimRadius = 4.1 * headScale;
    static constexpr double bellScale = 0.95;
    static constexpr double bellRimReach = 16.1 * bellScale;
    static constexpr double thinkingDotLift = 1.6;
    static constexpr double sleepLetterLift = 1.8;

    // The status grid: 22 x 18 units, the unit of makeStatusBarImage.
    static void drawStatusSilhouette(QPainter &painter, bool hasAlert, bool isWorking, bool isOffline,
                                     qreal bellSwing);
};
