#pragma once

// The product and maker logos of the splash window and the About box: the bitmap
// resources "UB_VELMARO" (310 x 50) and "UB_Company" (250 x 42), drawn in code.

class BitMapView;
class KarvinDialog;

// Puts bitmap resource bitmapName at the top-left corner of placeholder id (which is
// hidden) at the bitmap's own size, in a bitmap view child of the dialog; the view
// owns its copy of the bitmap. A missing bitmap gives an empty view.
BitMapView* PlaceLogo(KarvinDialog& dialog, int id, const char* bitmapName);
