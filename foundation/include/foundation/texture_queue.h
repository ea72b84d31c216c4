#pragma once

#include <cstdint>
#include <vector>

// Textures waiting to be deleted by the owner that made them. Image::release
// queues its texture here (it may run while another view's context is
// current); the owner deletes them once its own context is current
// (TextureOwner::deleteRetired). No GL call in this part.

// A new owner id (never 0).
std::uint32_t registerTextureOwner();
// Forgets the owner and its queue: its context, and its textures with it,
// are gone.
void unregisterTextureOwner(std::uint32_t owner);
// Queues texture for owner; dropped when owner is 0 or no longer registered.
// A shared texture is queued by the last of its users' retirements.
void retireTexture(std::uint32_t owner, std::uint32_t texture);
// One more image shares owner's texture: each user releases it once, and the
// last release queues it.
void addTextureUser(std::uint32_t owner, std::uint32_t texture);
// The images that share owner's texture and have not released it yet (0 for
// a texture never shared, or queued already).
std::uint32_t textureUsers(std::uint32_t owner, std::uint32_t texture);
// The queued textures of owner, removed from the queue.
std::vector<std::uint32_t> takeRetiredTextures(std::uint32_t owner);
