// The converter module's picture export: CConverterApp::ExportImageAs renders a drawing into a
// picture and writes it as the file type that the path's extension names (.bmp, .dib, .jpg,
// .jpeg, .tif, .pcx), safely: the old file stays as it was unless the new one is complete.
#pragma once

#include <QString>

class LayeredImage;

class CConverterApp {
public:
    // Drawing units per picture pixel: the picture shows the drawing as the view does.
    static constexpr float kExportScale = 4.0f;

    // Writes the drawing's content (its bounds, on white) at path. False, with the reason in
    // error when given, when the extension names no picture type, the picture would be too large,
    // or the file cannot be written.
    static bool ExportImageAs(const QString& path, LayeredImage* image, QString* error = nullptr);
};
