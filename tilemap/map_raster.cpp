#include "tilemap/map_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tilemap/tile_map.h"

static_assert(CellArt::kSide == kTileSize);

namespace {

// Textures up to this size are held by any GL the views run on.
constexpr std::uint32_t kLargestTexture = 8192;
// The widest and tallest framebuffer the drawing runs on (the software
// rasteriser's limit): window coordinates stay below it.
constexpr double kLargestFramebuffer = 16384.0;
// Samples closer than this to a texel edge (in texels) are left to GL
// whatever the magnitudes (see edgeMargin).
constexpr double kEdgeMargin = 1.0 / 64.0;

// How far GL's single-precision arithmetic may put a sample from where exact
// arithmetic puts it, in texels. GL receives the coordinates as floats and
// interpolates them in single precision: a plane equation set up at the
// window's origin (a0 = s - x0 * ds/dx, x0 up to the framebuffer's size), then
// a0 + x * ds/dx per pixel, then a scale by the texture size, and repeat. No
// value on the way exceeds M = max(|from|, |to|) + |ds/dx| * framebuffer
// size in coordinate units, and each of those few operations rounds by at
// most half a unit in the last place of M (2^-24 M); sixteen such units
// (twice what the steps can add up to) scaled to texels bound the error.
// Large coordinates (54321.27 on a 16-texel texture: a float's step there is
// a sixteenth of a texel) thus leave every sample to GL.
double edgeMargin(double from, double to, std::uint32_t count, std::uint32_t size) {
    const double slope = std::fabs(to - from) / count;
    const double magnitude =
        std::max(std::fabs(from), std::fabs(to)) + slope * kLargestFramebuffer;
    return std::max(kEdgeMargin, 16.0 * std::ldexp(magnitude, -24) * size);
}

// The texel index sampled at the centre of each of count drawn pixels, the
// texture coordinate running from start to end over them (as float, the way
// GL receives it), on a texture of size texels with repeat; false when a
// sample is not certain.
bool sampleLine(double start, double end, std::uint32_t count, std::uint32_t size,
                std::vector<std::uint32_t>& texels) {
    const double from = static_cast<float>(start);
    const double to = static_cast<float>(end);
    texels.resize(count);
    if (from == to) {
        // One coordinate for every sample (a frame never set is all zero):
        // every slope is zero, so GL's plane equation gives the coordinate
        // itself, and a texel edge decides nothing.
        // from * size is exact in double; GL's single-precision product is
        // within a unit in its last place, which decides nothing where the
        // product is whole or clear of the edges by more.
        const double position = from * size;
        const double below = std::floor(position);
        const double error = std::ldexp(std::fabs(position), -21);
        if (std::isfinite(position) && std::fabs(position) <= 1e9 &&
            (position == below || (position - below > error && below + 1.0 - position > error))) {
            const auto whole = static_cast<std::int64_t>(below);
            std::fill(texels.begin(), texels.end(),
                      static_cast<std::uint32_t>(((whole % size) + size) % size));
            return true;
        }
    }
    const double margin = edgeMargin(from, to, count, size);
    if (!std::isfinite(margin) || margin >= 0.5)
        return false; // no sample can keep that far from both edges
    for (std::uint32_t i = 0; i < count; ++i) {
        const double position = (from + (i + 0.5) / count * (to - from)) * size;
        if (!std::isfinite(position) || std::fabs(position) > 1e9)
            return false;
        const double below = std::floor(position);
        if (position - below < margin || below + 1.0 - position < margin)
            return false;
        const auto whole = static_cast<std::int64_t>(below);
        const std::int64_t wrapped = ((whole % size) + size) % size;
        texels[i] = static_cast<std::uint32_t>(wrapped);
    }
    return true;
}

} // namespace

FrameSamples frameSamples(const Image& image, std::uint32_t frame) {
    FrameSamples samples;
    if (frame >= kMaxFrames || image.pixelWidth == 0 ||
        image.pixelHeight == 0 || image.pixelWidth > kLargestTexture ||
        image.pixelHeight > kLargestTexture)
        return samples;
    // The coordinates GL is given for a texture of the image's own
    // (frameInTexture).
    const Frame& f = image.frames[frame];
    const auto across = [&](double s) { return shiftedFrameCoordinate(s, image.pixelWidth); };
    const auto up = [&](double t) { return shiftedFrameCoordinate(t, image.pixelHeight); };
    if (!sampleLine(across(f.left), across(f.right), image.frameWidth, image.pixelWidth,
                    samples.columns) ||
        !sampleLine(up(f.bottom), up(f.top), image.frameHeight, image.pixelHeight, samples.rows))
        return samples;
    samples.exact = true;
    return samples;
}

const FrameSamples& FrameSampleCache::samples(const Image& image, std::uint32_t frame) {
    auto& frames = cache_[&image];
    auto found = frames.find(frame);
    if (found == frames.end())
        found = frames.emplace(frame, frameSamples(image, frame)).first;
    return found->second;
}

void drawFrameInto(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples,
                   RasterBand& band) {
    const std::int64_t left = image.x;
    const std::int64_t bottom = image.y;
    const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
    const std::int64_t endColumn =
        std::min<std::int64_t>(image.frameWidth, std::int64_t(band.width) - left);
    const std::int64_t firstRow = std::max<std::int64_t>(0, band.bottom - bottom);
    const std::int64_t endRow = std::min<std::int64_t>(
        image.frameHeight, band.bottom + std::int64_t(band.rows) - bottom);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;
    const std::size_t texelRowBytes = std::size_t(image.pixelWidth) * 4;
    for (std::int64_t row = firstRow; row < endRow; ++row) {
        const std::uint8_t* texels = pixels + samples.rows[std::size_t(row)] * texelRowBytes;
        std::uint8_t* out = band.rgba + (std::size_t(bottom + row - band.bottom) * band.width +
                                         std::size_t(left + firstColumn)) *
                                            4;
        for (std::int64_t column = firstColumn; column < endColumn; ++column, out += 4) {
            const std::uint8_t* texel = texels + std::size_t(samples.columns[std::size_t(column)]) * 4;
            const std::uint32_t alpha = texel[3];
            if (alpha == 255) {
                out[0] = texel[2];
                out[1] = texel[1];
                out[2] = texel[0];
            } else if (alpha != 0) {
                out[0] = blendChannel(texel[2], alpha, out[0]);
                out[1] = blendChannel(texel[1], alpha, out[1]);
                out[2] = blendChannel(texel[0], alpha, out[2]);
            }
        }
    }
}

bool makeCellArt(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples,
                 CellArt& art) {
    if (image.frameWidth > kTileSize || image.frameHeight > kTileSize)
        return false;
    art.width = image.frameWidth;
    art.height = image.frameHeight;
    art.runs.clear();
    const std::size_t texelRowBytes = std::size_t(image.pixelWidth) * 4;
    for (std::uint32_t row = 0; row < art.height; ++row) {
        // Drawn rows count from the bottom; the art's from the top.
        const std::uint8_t* texels = pixels + samples.rows[art.height - 1 - row] * texelRowBytes;
        std::uint8_t* rgb = art.rgb + std::size_t(row) * art.width * 3;
        std::uint8_t* alpha = art.alpha + std::size_t(row) * art.width;
        for (std::uint32_t column = 0; column < art.width; ++column) {
            const std::uint8_t* texel = texels + std::size_t(samples.columns[column]) * 4;
            rgb[column * 3] = texel[2];
            rgb[column * 3 + 1] = texel[1];
            rgb[column * 3 + 2] = texel[0];
            alpha[column] = texel[3];
        }
        art.rowRuns[row] = static_cast<std::uint16_t>(art.runs.size());
        bool opaqueRow = art.width == kTileSize;
        for (std::uint32_t column = 0; column < art.width;) {
            const std::uint8_t a = alpha[column];
            std::uint32_t end = column + 1;
            if (a == 0) {
                opaqueRow = false;
                while (end < art.width && alpha[end] == 0)
                    ++end;
            } else if (a == 255) {
                while (end < art.width && alpha[end] == 255)
                    ++end;
                art.runs.push_back({std::uint8_t(column), std::uint8_t(end), true});
            } else {
                opaqueRow = false;
                while (end < art.width && alpha[end] != 0 && alpha[end] != 255)
                    ++end;
                art.runs.push_back({std::uint8_t(column), std::uint8_t(end), false});
            }
            column = end;
        }
        art.coversCell[row] = opaqueRow;
    }
    art.rowRuns[art.height] = static_cast<std::uint16_t>(art.runs.size());
    return true;
}

std::size_t CellArtSet::KeyHash::operator()(const Key& key) const {
    std::size_t hash = std::hash<const void*>()(key.pixels);
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= std::hash<std::uint64_t>()(value) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    for (std::uint32_t size : key.sizes)
        mix(size);
    for (std::uint64_t bits : key.frame)
        mix(bits);
    return hash;
}

bool CellArtSet::add(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples) {
    if (image.frameWidth > kTileSize || image.frameHeight > kTileSize)
        return false;
    Key key{pixels, {image.pixelWidth, image.pixelHeight, image.frameWidth, image.frameHeight}, {}};
    const Frame& frame = image.frames[image.currentFrame];
    const double edges[4] = {frame.left, frame.bottom, frame.right, frame.top};
    std::memcpy(key.frame, edges, sizeof key.frame);
    auto found = art_.find(key);
    if (found == art_.end()) {
        auto art = std::make_unique<CellArt>();
        if (!makeCellArt(image, pixels, samples, *art))
            return false;
        found = art_.emplace(key, std::move(art)).first;
    }
    ofImage_[&image] = found->second.get();
    return true;
}

namespace {

// Row `row` of a cell (from the cell's top) of art drawn over out (the
// cell's row in the picture), as drawFrameInto blends it.
void drawCellArtRow(const CellArt& art, std::uint32_t row, std::uint8_t* out) {
    // A frame lower than its cell fills the cell's bottom rows.
    if (row + art.height < kTileSize)
        return;
    const std::uint32_t artRow = row + art.height - kTileSize;
    const std::uint8_t* rgb = art.rgb + std::size_t(artRow) * art.width * 3;
    const std::uint8_t* alpha = art.alpha + std::size_t(artRow) * art.width;
    for (std::uint32_t i = art.rowRuns[artRow]; i < art.rowRuns[artRow + 1]; ++i) {
        const CellArt::Run run = art.runs[i];
        if (run.opaque && run.end - run.start == kTileSize) {
            std::memcpy(out, rgb, kTileSize * 3); // a whole row: a fixed-size copy
            continue;
        }
        if (run.opaque) {
            std::memcpy(out + run.start * 3, rgb + run.start * 3, (run.end - run.start) * 3u);
            continue;
        }
        for (std::uint32_t x = run.start; x < run.end; ++x)
            for (std::uint32_t c = 0; c < 3; ++c)
                out[x * 3 + c] = blendChannel(rgb[x * 3 + c], alpha[x], out[x * 3 + c]);
    }
}

bool coversCellRow(const CellArt& art, std::uint32_t row) {
    return row + art.height >= kTileSize && art.coversCell[row + art.height - kTileSize];
}

} // namespace

void drawCellRowsInto(const TileMap& map, const std::vector<std::uint32_t>& layers,
                      const CellArtSet& art, std::uint32_t top, std::uint32_t rows,
                      std::uint8_t* rgb) {
    const std::size_t rowBytes = std::size_t(map.width) * kTileSize * 3;
    const std::uint32_t end = top + rows;
    for (std::uint32_t cellRow = top / kTileSize; cellRow * kTileSize < end; ++cellRow) {
        const std::uint32_t first = std::max(top, cellRow * kTileSize);
        const std::uint32_t last = std::min(end, (cellRow + 1) * kTileSize);
        for (std::uint32_t column = 0; column < map.width; ++column) {
            // The cell's art, bottom layer first.
            const CellArt* drawn[kLayerCount];
            std::uint32_t count = 0;
            for (std::uint32_t layer : layers) {
                const Image* image = map.cell(layer, column, cellRow);
                if (image != nullptr && image != &map.nullBrush)
                    drawn[count++] = &art.of(image);
            }
            std::uint8_t* cellOut = rgb + std::size_t(first - top) * rowBytes +
                                    std::size_t(column) * kTileSize * 3;
            for (std::uint32_t y = first; y < last; ++y, cellOut += rowBytes) {
                const std::uint32_t row = y - cellRow * kTileSize;
                // Only the topmost layer that covers the row and those above
                // it show; black where none does.
                std::uint32_t from = count;
                while (from > 0 && !coversCellRow(*drawn[from - 1], row))
                    --from;
                if (from == 0)
                    std::memset(cellOut, 0, kTileSize * 3);
                else
                    --from;
                for (std::uint32_t i = from; i < count; ++i)
                    drawCellArtRow(*drawn[i], row, cellOut);
            }
        }
    }
}
