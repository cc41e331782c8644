#pragma once

#include <QString>

namespace bench {

// The size of one generated store.
struct StoreSize {
    const char* name;
    int characters;
    int holdings;
    int itemNames;
};

inline constexpr StoreSize kStoreM{"M", 100, 10'000, 1'000};
inline constexpr StoreSize kStoreL{"L", 1'000, 100'000, 5'000};
inline constexpr StoreSize kStoreXL{"XL", 10'000, 1'000'000, 50'000};
inline constexpr int kCategories = 30;

// The texts the generator gives the k-th character, item name and category.
QString characterName(int k);
QString itemName(int k);
QString categoryName(int k);

// Writes a new store at path, in the program's own schema, the same bytes for the same size
// on every run. Returns false with a reason on failure.
bool buildStore(const StoreSize& size, const QString& path, QString* error);

} // namespace bench
