// Helpers of the style previews that the style lists and dialogs share.
#pragma once

class CEngineProxy;
class CMapControl;

// The control's preview proxy, made on first use; null when it cannot be made. The style
// lists of the control's dialogs draw through it too, so that the drawing engine, with its
// font scan, is made once for all of them.
CEngineProxy* PreviewProxyOf(CMapControl* control);
