/*
 * Finds the AnnotationSceneHost behind a scene by dynamic_cast; a null or unrelated scene gives
 * null or false.
 */
#include "AnnotationSceneHost.h"

#include <QGraphicsScene>

AnnotationSceneHost* AnnotationSceneHost::of(QGraphicsScene* scene)
{
    return dynamic_cast<AnnotationSceneHost*>(scene);
}

bool AnnotationSceneHost::isExportRendering(const QGraphicsScene* scene)
{
    const auto* host = dynamic_cast<const AnnotationSceneHost*>(scene);
    return host && host->isRenderingExport();
}
