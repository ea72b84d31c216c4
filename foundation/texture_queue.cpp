#include "foundation/texture_queue.h"

#include <unordered_map>

namespace {

struct Queues {
    std::uint32_t lastOwner = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> retired;
};

// Never destroyed: images in static maps are released during exit, after
// any function-local static would be gone.
Queues& queues() {
    static Queues* instance = new Queues;
    return *instance;
}

} // namespace

std::uint32_t registerTextureOwner() {
    Queues& q = queues();
    const std::uint32_t owner = ++q.lastOwner;
    q.retired[owner];
    return owner;
}

void unregisterTextureOwner(std::uint32_t owner) {
    queues().retired.erase(owner);
}

void retireTexture(std::uint32_t owner, std::uint32_t texture) {
    auto found = queues().retired.find(owner);
    if (found != queues().retired.end())
        found->second.push_back(texture);
}

std::vector<std::uint32_t> takeRetiredTextures(std::uint32_t owner) {
    auto found = queues().retired.find(owner);
    if (found == queues().retired.end())
        return {};
    std::vector<std::uint32_t> textures;
    textures.swap(found->second);
    return textures;
}
