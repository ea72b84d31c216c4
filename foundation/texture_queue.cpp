/*
 * Keeps, per registered owner, a queue of texture ids to hand back, and a count of remaining users
 * for shared textures. addTextureUser raises a shared count, retireTexture lowers it and queues
 * the texture once it reaches zero, and takeRetiredTextures empties an owner's queue in one go.
 * All state lives in one process-wide Queues object.
 */
#include "foundation/texture_queue.h"

#include <unordered_map>

namespace {

struct Queues {
    std::uint32_t lastOwner = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> retired;
    // Users left of each shared texture, by owner and texture.
    std::unordered_map<std::uint64_t, std::uint32_t> sharedUsers;
};

std::uint64_t sharedKey(std::uint32_t owner, std::uint32_t texture) {
    // The owner goes in the high 32 bits and the texture in the low ones, so
    // unregisterTextureOwner can find an owner's entries by shifting right.
    return std::uint64_t(owner) << 32 | texture;
}

// Never destroyed: images in static maps are released during exit, after
// any function-local static would be gone.
Queues& queues() {
    static Queues* instance = new Queues;
    return *instance;
}

} // namespace

std::uint32_t registerTextureOwner() {
    Queues& q = queues();
    // Ids start at 1, so 0 never names an owner and addTextureUser ignores it.
    const std::uint32_t owner = ++q.lastOwner;
    q.retired[owner];
    return owner;
}

void unregisterTextureOwner(std::uint32_t owner) {
    Queues& q = queues();
    q.retired.erase(owner);
    std::erase_if(q.sharedUsers, [owner](const auto& entry) { return entry.first >> 32 == owner; });
}

void retireTexture(std::uint32_t owner, std::uint32_t texture) {
    Queues& q = queues();
    // After two addTextureUser calls and two retires, the first retire drops the count to 1 and
    // returns, and the second erases the entry and queues the texture.
    if (auto shared = q.sharedUsers.find(sharedKey(owner, texture)); shared != q.sharedUsers.end()) {
        if (--shared->second > 0)
            return;
        q.sharedUsers.erase(shared);
    }
    auto found = q.retired.find(owner);
    // Textures of an owner that is not registered are dropped.
    if (found != q.retired.end())
        found->second.push_back(texture);
}

void addTextureUser(std::uint32_t owner, std::uint32_t texture) {
    Queues& q = queues();
    if (owner != 0 && q.retired.contains(owner))
        ++q.sharedUsers[sharedKey(owner, texture)];
}

std::uint32_t textureUsers(std::uint32_t owner, std::uint32_t texture) {
    const Queues& q = queues();
    const auto found = q.sharedUsers.find(sharedKey(owner, texture));
    return found == q.sharedUsers.end() ? 0 : found->second;
}

std::vector<std::uint32_t> takeRetiredTextures(std::uint32_t owner) {
    auto found = queues().retired.find(owner);
    if (found == queues().retired.end())
        return {};
    std::vector<std::uint32_t> textures;
    textures.swap(found->second);
    return textures;
}
