#include "foundation_gl/textures.h"

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "foundation/texture_queue.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

TextureOwner::TextureOwner() : id_(registerTextureOwner()) {}

TextureOwner::~TextureOwner() {
    unregisterTextureOwner(id_);
}

void TextureOwner::deleteRetired() {
    const std::vector<std::uint32_t> textures = takeRetiredTextures(id_);
    if (textures.empty())
        return;
    std::vector<GLuint> names(textures.begin(), textures.end());
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

void TextureOwner::upload(Image& image, bool keepPixels) {
    deleteRetired();
    if (image.texture != 0 || image.pixels == nullptr)
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    image.texture = name;
    image.textureOwner = id_;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(image.pixelWidth),
                 static_cast<GLsizei>(image.pixelHeight), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 image.pixels);
    if (!keepPixels) {
        std::free(image.pixels);
        image.pixels = nullptr;
    }
}
