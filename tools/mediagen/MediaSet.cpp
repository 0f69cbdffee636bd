/*
 * Builds models and textures from two fixed tables and writes them below one media folder, models
 * first. Each table row pairs a destination with a builder function, so adding a row is enough to
 * produce another file, and row order decides the order of the returned paths. The first failure
 * throws, leaving the files written before it in place.
 */
#include "MediaSet.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "Models.h"
#include "ObjWriter.h"
#include "Textures.h"

namespace mediagen {
namespace {

namespace fs = std::filesystem;

// Folder and base name are separate because "forklift" and "forks" share one folder.
struct ModelFile {
    const char* folder;  // below the media folder
    const char* base;    // OBJ and MTL base name
    std::function<Model()> build;
};

struct TextureFile {
    const char* path;  // below the media folder
    std::function<Image()> build;
};

void writeText(const fs::path& path, const std::string& text) {
    // Binary mode keeps '\n' from becoming "\r\n" on Windows, so the bytes match on each platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open ends here too, since the stream stays in its failed state through the write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::string> writeMediaSet(const std::string& mediaDir) {
    const ModelFile models[] = {
        {"wheel", "wheel", roadWheel},
        {"car", "car", car},
        {"truck/engine", "truckEngine", truckEngine},
        {"truck/trailer", "truckTrailer", truckTrailer},
        {"forklift", "forklift", forklift},
        {"forklift", "forks", forks},
        {"wooddenBlock", "wooddenBlock", woodenBlock},
        {"train/wheel", "trainWheel", trainWheel},
        {"train/locomotive", "trainLocomotive", trainLocomotive},
        {"train/wagon", "trainWagon", trainWagon},
        {"train/wagon2", "trainWagon2", trainWagon2},
    };
    const TextureFile textures[] = {
        {"ground.jpg", groundTexture},
        {"wheel/wheel.png", wheelTexture},
        {"truck/trailer/trailer.png", trailerTexture},
        {"wooddenBlock/wood.jpg", woodTexture},
    };
    const fs::path root(mediaDir);
    std::vector<std::string> written;
    for (const ModelFile& f : models) {
        fs::create_directories(root / f.folder);
        Model model = f.build();
        // A dropped triangle would leave a gap in a closed shell, so the model is refused before
        // either of its files is written.
        if (model.droppedTriangles != 0) {
            throw std::runtime_error(std::string(f.base) + ": degenerate triangles in the design");
        }
        const std::string mtl = std::string(f.base) + ".mtl";
        writeText(root / f.folder / (std::string(f.base) + ".obj"), objText(model, mtl));
        writeText(root / f.folder / mtl, mtlText(model));
        written.push_back(std::string(f.folder) + "/" + f.base + ".obj");
        written.push_back(std::string(f.folder) + "/" + mtl);
    }
    for (const TextureFile& t : textures) {
        const fs::path path = root / t.path;
        // For "ground.jpg" the parent is the media folder itself.
        fs::create_directories(path.parent_path());
        Image image = t.build();
        // The extension in the table picks the encoder; anything other than ".png" is written as
        // JPEG.
        const bool ok = path.extension() == ".png" ? image.writePng(path.string()) : image.writeJpeg(path.string(), 90);
        if (!ok) throw std::runtime_error("cannot write " + path.string());
        written.push_back(t.path);
    }
    return written;
}

}  // namespace mediagen
