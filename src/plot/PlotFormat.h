// What a picture of the plots can be, without the toolkit: its sizes and its
// file formats. The command line checks its options against these whether or
// not it was built with the plots; the window saves with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvandel {

// Sizes of a plot in logical pixels: the default, and the range accepted.
// The layout is made for figures of at least the minimum; smaller ones are
// drawn at the minimum.
inline constexpr int32_t DefaultPlotWidth = 1200;
inline constexpr int32_t DefaultPlotHeight = 800;
inline constexpr int32_t MinimumPlotWidth = 400;
inline constexpr int32_t MinimumPlotHeight = 300;
inline constexpr int32_t MaximumPlotSide = 10000;

enum class ImageFormat { Png, Svg, Pdf };

// The format of an image file named `path` by its extension, .png, .svg or
// .pdf in any case; none for other names. The extension is what follows the
// last dot of the last component, unless that dot begins it (".png" has none).
inline std::optional<ImageFormat> ImageFormatOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    auto is = [extension](std::string_view lower) {
        if (extension.size() != lower.size()) return false;
        for (size_t i = 0; i < lower.size(); ++i) {
            const char c = extension[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
        }
        return true;
    };
    if (is("png")) return ImageFormat::Png;
    if (is("svg")) return ImageFormat::Svg;
    if (is("pdf")) return ImageFormat::Pdf;
    return std::nullopt;
}

} // namespace orvandel
