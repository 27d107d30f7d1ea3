// A glTF built in a test: buffers, accessors and nodes added as JSON, written as a .gltf with
// its .bin or as one .glb.
#pragma once

#include "support/bytes.h"
#include "support/run.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

// doc and bin grow together: floats, indices and view append bytes and return the index by which
// the test's own JSON refers to them. The buffers entry stays empty until write or glb fills it
// with the size of bin, so call those after the last addition.
struct GltfFile {
    using Json = nlohmann::json;
    Json doc = Json::parse(
        R"({"asset":{"version":"2.0","generator":"test"},"scene":0,"scenes":[{"nodes":[]}],
                               "nodes":[],"meshes":[],"accessors":[],"bufferViews":[],"buffers":[]})");
    Bytes bin;

    // The count is in elements, not floats: nine values as VEC3 give 3. Types other than VEC3 and
    // VEC2 are counted as one component each. 5126 is glTF's code for float.
    int floats(const std::vector<float>& values, const char* type) {
        const std::size_t start = bin.size();
        for (float f : values) {
            Bytes b = floatLE(f);
            bin.insert(bin.end(), b.begin(), b.end());
        }
        const int comps = std::string(type) == "VEC3" ? 3 : std::string(type) == "VEC2" ? 2 : 1;
        return accessor(start, 5126, values.size() / std::size_t(comps), type);
    }
    int indices(const std::vector<std::uint16_t>& values) {
        const std::size_t start = bin.size();
        for (std::uint16_t i : values)
            bin.push_back(std::uint8_t(i)), bin.push_back(std::uint8_t(i >> 8));
        // Keeps whatever is appended next on a four-byte boundary. Three indices take 6 bytes and
        // are padded to 8; the view's length includes the padding, while the accessor's count
        // stays 3.
        while (bin.size() % 4)
            bin.push_back(0);
        return accessor(start, 5123, values.size(), "SCALAR");
    }
    // Call right after appending the data, since the view runs from start to the present end of
    // bin.
    int accessor(std::size_t start, int component, std::size_t count, const char* type) {
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", start}, {"byteLength", bin.size() - start}});
        doc["accessors"].push_back({{"bufferView", doc["bufferViews"].size() - 1},
                                    {"componentType", component},
                                    {"count", count},
                                    {"type", type}});
        return int(doc["accessors"].size() - 1);
    }
    // Bytes held in the buffer, as a bufferView of their own: an embedded image's.
    int view(const Bytes& data) {
        const std::size_t start = bin.size();
        bin.insert(bin.end(), data.begin(), data.end());
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", start}, {"byteLength", data.size()}});
        // Padded after the view is recorded, so its length stays exact: 5 bytes give a view of 5
        // and leave bin at 8.
        while (bin.size() % 4)
            bin.push_back(0);
        return int(doc["bufferViews"].size() - 1);
    }
    // Pass root as false for a node that another lists among its children, as a glTF scene names
    // only root nodes.
    int node(Json n, bool root = true) {
        doc["nodes"].push_back(n);
        const int index = int(doc["nodes"].size() - 1);
        if (root) doc["scenes"][0]["nodes"].push_back(index);
        return index;
    }
    void write(const TempDir& dir, const std::string& name) {
        doc["buffers"] = Json::array({{{"byteLength", bin.size()}, {"uri", name + ".bin"}}});
        dir.write(name + ".gltf", text(doc.dump()));
        dir.write(name + ".bin", bin);
    }
    Bytes glb() {
        // No uri here: in a .glb the first buffer without one is the BIN chunk.
        doc["buffers"] = Json::array({{{"byteLength", bin.size()}}});
        std::string json = doc.dump();
        // Chunks must end on four bytes, and spaces keep the JSON valid. bin needs no padding
        // here, as the methods that append to it leave it a multiple of four.
        while (json.size() % 4)
            json += ' ';
        ByteWriter w;
        // The total counts the 12-byte header and 8 bytes ahead of each chunk: 104 of JSON and 40
        // of bin give 172.
        w.tag("glTF").u32le(2).u32le(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        w.u32le(std::uint32_t(json.size())).tag("JSON").raw(json.data(), json.size());
        w.u32le(std::uint32_t(bin.size())).raw("BIN\0", 4).raw(bin.data(), bin.size());
        return w.b;
    }
};

} // namespace kwtest
