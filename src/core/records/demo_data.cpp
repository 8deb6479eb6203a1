/*
 * Fills a shop database that holds no shop data with made-up products, customers, invoices, sales
 * and voids. The options and tables are checked first, then the catalogue, the customers and the
 * whole sales history are drawn in memory, and only then are rows written, in one transaction.
 * Writing replays sales and voids in time order, with Product::stock as the running balance that
 * ties each inventory_history row to the one before it. Apart from the catalogue shuffle, which
 * has its own engine, the draws come from one seeded Random, so adding, removing or moving a draw
 * changes everything drawn after it.
 */
#include "records/demo_data.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <optional>
#include <queue>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::demo_data {

namespace {

const std::string LOGGER = "records.demo_data";

using Clock = std::chrono::system_clock;
using std::chrono::seconds;

// Selects which of the three size tables (WEIGHTS, VOLUMES or COUNTS) a product's pack is drawn
// from.
enum class Pack { Weight, Volume, Count };

struct Item {
    std::string_view english;
    std::string_view bengali;
    std::string_view category;
    Pack pack;
    double base_cost; // buying price of the base pack (500 g, 1 L or one piece), in taka
};

// The declared length is what Random::pick draws over, so it must match the number of rows: a
// spare slot would be an empty item with cost 0.
constexpr std::array<Item, 32> ITEMS{{
    {"Miniket Rice", "মিনিকেট চাল", "Rice & Grains", Pack::Weight, 36},
    {"Basmati Rice", "বাসমতি চাল", "Rice & Grains", Pack::Weight, 62},
    {"Polao Rice", "পোলাও চাল", "Rice & Grains", Pack::Weight, 58},
    {"Red Lentils", "মসুর ডাল", "Lentils", Pack::Weight, 55},
    {"Mung Dal", "মুগ ডাল", "Lentils", Pack::Weight, 68},
    {"Mustard Oil", "সরিষার তেল", "Cooking Oil", Pack::Volume, 190},
    {"Soybean Oil", "সয়াবিন তেল", "Cooking Oil", Pack::Volume, 165},
    {"Sugar", "চিনি", "Groceries", Pack::Weight, 62},
    {"Iodised Salt", "লবণ", "Groceries", Pack::Weight, 20},
    {"Wheat Flour", "আটা", "Groceries", Pack::Weight, 29},
    {"Semolina", "সুজি", "Groceries", Pack::Weight, 32},
    {"Black Tea", "চা পাতা", "Beverages", Pack::Weight, 140},
    {"Mango Juice", "আমের জুস", "Beverages", Pack::Volume, 95},
    {"Drinking Water", "খাবার পানি", "Beverages", Pack::Volume, 18},
    {"Cream Biscuits", "ক্রিম বিস্কুট", "Snacks", Pack::Count, 20},
    {"Chanachur", "চানাচুর", "Snacks", Pack::Weight, 90},
    {"Instant Noodles", "নুডলস", "Snacks", Pack::Count, 18},
    {"Puffed Rice", "মুড়ি", "Snacks", Pack::Weight, 40},
    {"Powdered Milk", "গুঁড়া দুধ", "Dairy", Pack::Weight, 390},
    {"Ghee", "ঘি", "Dairy", Pack::Weight, 700},
    {"Turmeric Powder", "হলুদ গুঁড়া", "Spices", Pack::Weight, 160},
    {"Chilli Powder", "মরিচ গুঁড়া", "Spices", Pack::Weight, 180},
    {"Cumin Seeds", "জিরা", "Spices", Pack::Weight, 350},
    {"Toothpaste", "টুথপেস্ট", "Personal Care", Pack::Count, 75},
    {"Bath Soap", "সাবান", "Personal Care", Pack::Count, 40},
    {"Shampoo", "শ্যাম্পু", "Personal Care", Pack::Volume, 420},
    {"Coconut Oil", "নারিকেল তেল", "Personal Care", Pack::Volume, 330},
    {"Laundry Detergent", "ডিটারজেন্ট", "Household", Pack::Weight, 110},
    {"Dishwashing Liquid", "ডিশওয়াশ", "Household", Pack::Volume, 160},
    {"Mosquito Coil", "মশার কয়েল", "Household", Pack::Count, 50},
    {"Exercise Book", "খাতা", "Stationery", Pack::Count, 35},
    {"Ball Pen", "কলম", "Stationery", Pack::Count, 8},
}};

// The cost of a pack is the item's base_cost times factor, before the random spread in
// make_products.
struct Size {
    std::string_view english;
    std::string_view bengali;
    double factor; // of the base pack
};

// Factors grow more slowly than the contents, so big packs are cheaper per unit: 5kg holds ten
// 500g packs but costs 9.2 times as much. The entry with factor 1.0 is the base pack that
// base_cost refers to.
constexpr std::array<Size, 4> WEIGHTS{{
    {"250g", "২৫০ গ্রাম", 0.55}, {"500g", "৫০০ গ্রাম", 1.0}, {"1kg", "১ কেজি", 1.9}, {"5kg", "৫ কেজি", 9.2}}};
constexpr std::array<Size, 4> VOLUMES{{
    {"500ml", "৫০০ মিলি", 0.55}, {"1L", "১ লিটার", 1.0}, {"2L", "২ লিটার", 1.95}, {"5L", "৫ লিটার", 4.8}}};
constexpr std::array<Size, 4> COUNTS{{
    {"Single", "একটি", 1.0}, {"Pack of 6", "৬টির প্যাক", 5.6}, {"Pack of 12", "১২টির প্যাক", 10.5},
    {"Family Pack", "ফ্যামিলি প্যাক", 3.0}}};

constexpr std::array<std::string_view, 15> BRANDS_EN{"Pran",  "ACI",      "Teer",   "Fresh",      "Radhuni",
                                                     "Square", "Meghna",   "Ispahani", "Olympic",   "Akij",
                                                     "Rupchanda", "Bashundhara", "Danish", "Kazi", "Golden Harvest"};
constexpr std::array<std::string_view, 8> BRANDS_BN{"প্রাণ", "তীর", "ফ্রেশ", "রাঁধুনী", "রূপচাঁদা", "বসুন্ধরা", "ইস্পাহানি", "মেঘনা"};
// The empty entry stands for a name without a variant word; make_products then leaves out its
// space as well.
constexpr std::array<std::string_view, 6> VARIANTS_EN{"", "Premium", "Classic", "Gold", "Special", "Everyday"};
constexpr std::array<std::string_view, 4> VARIANTS_BN{"", "প্রিমিয়াম", "স্পেশাল", "সেরা"};

constexpr std::array<std::string_view, 24> FIRST_EN{
    "Rahim",  "Karim", "Abdul",   "Fatema", "Nusrat", "Tanvir", "Sadia",   "Imran",
    "Farhana", "Arif", "Sumaiya", "Habib",  "Jannat", "Mehedi", "Rubina",  "Shakil",
    "Tania",  "Sabbir", "Anika",  "Masud",  "Riya",   "Jamal",  "Shirin",  "Kamal"};
constexpr std::array<std::string_view, 14> LAST_EN{"Hossain", "Rahman", "Ahmed", "Islam", "Chowdhury",
                                                   "Khan",    "Akter",  "Begum", "Uddin", "Sarkar",
                                                   "Das",     "Roy",    "Mia",   "Talukder"};
constexpr std::array<std::string_view, 12> FIRST_BN{"রহিম", "করিম", "ফাতেমা", "নুসরাত", "তানভীর", "সাদিয়া",
                                                    "ইমরান", "আরিফ", "হাবিব", "জান্নাত", "রিয়া", "কামাল"};
constexpr std::array<std::string_view, 10> LAST_BN{"হোসেন", "রহমান", "আহমেদ", "ইসলাম", "চৌধুরী",
                                                   "খান",   "আক্তার", "বেগম", "উদ্দিন", "সরকার"};
constexpr std::array<std::string_view, 8> SHOPS{"Corner Store",     "Green Grocers",   "Rahman Traders",
                                                "Mayer Doa Store",  "Bismillah Store", "City Mart",
                                                "মা স্টোর", "নিউ মার্কেট ট্রেডার্স"};
constexpr std::array<std::string_view, 10> AREAS_EN{"Dhanmondi", "Mirpur",   "Uttara", "Gulshan",   "Mohammadpur",
                                                    "Banani",    "Motijheel", "Badda", "Khilgaon", "Bashundhara R/A"};
constexpr std::array<std::string_view, 6> AREAS_BN{"ধানমন্ডি", "মিরপুর", "উত্তরা", "গুলশান", "মোহাম্মদপুর", "বাড্ডা"};
constexpr std::array<std::string_view, 6> VOID_REASONS{
    "Customer returned the goods", "Wrong items entered", "Duplicate invoice",
    "Payment not received",        "Customer cancelled the order", "Price entered wrongly"};
constexpr std::array<double, 6> DELIVERY_CHARGES{50, 60, 80, 100, 120, 150};

// Strings and not chars, because each of these digits takes several bytes in UTF-8.
constexpr std::array<std::string_view, 10> BENGALI_DIGITS{"০", "১", "২", "৩", "৪", "৫", "৬", "৭", "৮", "৯"};

// Swaps each decimal digit for its Bengali form, so 120 becomes "১২০". n must not be negative: a
// minus sign would give an index outside the digit table.
std::string bengali_number(long long n) {
    const std::string ascii = std::to_string(n);
    std::string out;
    for (char c : ascii) {
        out += BENGALI_DIGITS[static_cast<size_t>(c - '0')];
    }
    return out;
}

// Turns raw engine output into numbers with its own arithmetic, because the standard fixes the
// output of mt19937_64 but not the algorithms of the library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Whole number in [lo, hi].
    long long between(long long lo, long long hi) {
        // The modulus is the count of values in the range: between(3, 5) takes the remainder by 3
        // and adds 3. hi must not be below lo, as hi = lo - 1 would divide by zero.
        return lo + static_cast<long long>(engine_() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and always below 1, so chance(0) is never true and chance(1) always is.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <typename T, size_t N> const T& pick(const std::array<T, N>& values) {
        return values[static_cast<size_t>(between(0, static_cast<long long>(N) - 1))];
    }
    // Index in [0, n): low indices much more often (popular products, regulars).
    long long skewed(long long n) {
        // Squaring u pushes results towards 0: with n = 100, u = 0.5 gives index 25, so half of
        // all picks fall in the first quarter. n must be at least 1, since 0 would return -1. The
        // min guards against the product rounding up to n.
        const double u = unit();
        return std::min<long long>(n - 1, static_cast<long long>(u * u * static_cast<double>(n)));
    }

private:
    std::mt19937_64 engine_;
};

// Nearest multiple of step: 68.4 with step 0.5 becomes 68.5.
double round_to(double value, double step) {
    return std::round(value / step) * step;
}

// Rounds to two decimals. Line subtotals and invoice totals both go through it, so that they
// agree.
double cents(double value) {
    return std::round(value * 100.0) / 100.0;
}

// id stays 0 until the row is inserted. sold is the total over all invoices, including those
// voided later, and stock is the balance that moves while the sales are replayed.
struct Product {
    long long id = 0;
    std::string name;
    std::string category;
    double buying_price = 0;
    double selling_price = 0;
    long long target_final = 0; // stock left when every sale is done, before voids return any
    long long sold = 0;
    long long stock = 0;
    bool archived = false;
};

struct Customer {
    long long id = 0;
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> address;
};

// product is an index into the products vector, not a database id. Until the shuffle in generate
// it is a popularity rank, with 0 the most likely pick.
struct Line {
    std::int32_t product;
    std::int32_t quantity;
};

// The invoice's lines are the line_count entries of the shared lines vector that start at
// first_line, so that vector must not be reordered once invoices point into it. At most 100
// million invoices of six lines make 600 million entries, which fits 32 bits.
struct Invoice {
    Clock::time_point at;
    std::int32_t customer; // -1: walk-in
    double delivery;
    std::uint32_t first_line;
    std::uint8_t line_count;
    bool voided;
};

struct PendingVoid {
    Clock::time_point at;
    std::size_t invoice;
    // Needed by std::greater, which makes the priority queue give the earliest void first.
    bool operator>(const PendingVoid& other) const { return at > other.at; }
};

// Draws item, size and language once per product, then looks for a name not used yet. Only brand
// and variant are drawn again on a clash, so the category and the price basis do not depend on how
// many attempts were needed.
std::vector<Product> make_products(Random& rng, long long count) {
    std::vector<Product> products;
    products.reserve(static_cast<size_t>(count));
    std::unordered_set<std::string> used;
    for (long long i = 0; i < count; ++i) {
        const Item& item = rng.pick(ITEMS);
        const Size& size = item.pack == Pack::Weight   ? rng.pick(WEIGHTS)
                           : item.pack == Pack::Volume ? rng.pick(VOLUMES)
                                                       : rng.pick(COUNTS);
        const bool bengali = rng.chance(0.3);
        std::string name;
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (bengali) {
                const std::string_view variant = rng.pick(VARIANTS_BN);
                name = std::string(rng.pick(BRANDS_BN)) + " " + std::string(item.bengali) +
                       (variant.empty() ? "" : " " + std::string(variant)) + " " + std::string(size.bengali);
            } else {
                const std::string_view variant = rng.pick(VARIANTS_EN);
                name = std::string(rng.pick(BRANDS_EN)) + " " + std::string(item.english) +
                       (variant.empty() ? "" : " " + std::string(variant)) + " " + std::string(size.english);
            }
            if (!used.contains(name)) {
                break;
            }
        }
        // Reached with a used name only when all eight attempts clashed, which large catalogues
        // make likely: a Bengali item of one size has just 8 brands times 4 variants, 32 names.
        // The product's position, unique in the run, then tells it apart.
        if (used.contains(name)) {
            name += bengali ? " (" + bengali_number(i + 1) + ")" : " (" + std::to_string(i + 1) + ")";
        }
        used.insert(name);
        Product product;
        product.name = text::nfc(name);
        product.category = std::string(item.category);
        // The cost varies by up to 15% either way and is rounded to half a taka. Miniket Rice in
        // 1kg is 36 * 1.9 = 68.4; a middle draw of 0.5 leaves it at 68.4, which rounds to 68.5.
        product.buying_price = std::max(1.0, round_to(item.base_cost * size.factor * (0.85 + 0.3 * rng.unit()), 0.5));
        // A markup of 8% to 38%, rounded to whole taka, with a margin of at least 1 taka. The
        // floor matters for cheap goods: a cost of 7.5 at 8% gives 8.1, rounded to 8, so 8.5 is
        // used instead.
        product.selling_price = std::max(product.buying_price + 1, std::round(product.buying_price * (1.08 + 0.3 * rng.unit())));
        const double roll = rng.unit();
        // About 5% of products end sold out, 8% end with 1 to 5 left and the rest with 6 to 150,
        // so low and empty stock both occur in a catalogue of some size.
        product.target_final = roll < 0.05 ? 0 : roll < 0.13 ? rng.between(1, 5) : rng.between(6, 150);
        products.push_back(std::move(product));
    }
    return products;
}

// Returns an 11-digit number not given out before in this run. The set holds bare digits, so two
// customers cannot share a number that is merely written differently. There are 7 * 90 million
// possible numbers against at most 10 million customers, so the retry loop ends quickly.
std::string phone_text(Random& rng, std::unordered_set<std::string>& used) {
    std::string digits;
    do {
        digits = "01" + std::to_string(rng.between(3, 9)) + std::to_string(rng.between(10000000, 99999999));
    } while (used.contains(digits));
    used.insert(digits);
    // Typed the ways people write them; the digits are what identifies a customer.
    const long long form = rng.between(0, 2);
    if (form == 0) {
        return digits;
    }
    if (form == 1) {
        return digits.substr(0, 5) + "-" + digits.substr(5);
    }
    return digits.substr(0, 5) + " " + digits.substr(5);
}

// About 8% of customers get a shop name, 27% a Bengali name and 65% a Latin one. Names may repeat;
// phone numbers may not. A tenth have no phone and three in ten no address, which leaves those
// fields absent.
std::vector<Customer> make_customers(Random& rng, long long count) {
    std::vector<Customer> customers;
    customers.reserve(static_cast<size_t>(count));
    std::unordered_set<std::string> phones;
    for (long long i = 0; i < count; ++i) {
        Customer c;
        const double roll = rng.unit();
        if (roll < 0.08) {
            c.name = std::string(rng.pick(SHOPS));
        } else if (roll < 0.35) {
            c.name = std::string(rng.pick(FIRST_BN)) + " " + std::string(rng.pick(LAST_BN));
        } else {
            c.name = std::string(rng.pick(FIRST_EN)) + " " + std::string(rng.pick(LAST_EN));
        }
        c.name = text::nfc(c.name);
        if (rng.chance(0.9)) {
            c.phone = phone_text(rng, phones);
        }
        if (rng.chance(0.7)) {
            if (rng.chance(0.25)) {
                c.address = text::nfc("বাড়ি " + bengali_number(rng.between(1, 120)) + ", রোড " +
                                      bengali_number(rng.between(1, 30)) + ", " + std::string(rng.pick(AREAS_BN)) +
                                      ", ঢাকা");
            } else {
                c.address = "House " + std::to_string(rng.between(1, 120)) + ", Road " +
                            std::to_string(rng.between(1, 30)) + ", " + std::string(rng.pick(AREAS_EN)) + ", Dhaka";
            }
        }
        customers.push_back(std::move(c));
    }
    return customers;
}

// Throws DemoError on the first option out of range. The limits also protect later code: counts
// are cast to size_t and so must not be negative, and product and customer indexes are stored in
// 32 bits.
void check_options(const DemoOptions& o) {
    if (o.products < 1 || o.products > 10'000'000) {
        throw DemoError("--products must be between 1 and 10000000.");
    }
    if (o.customers < 0 || o.customers > 10'000'000) {
        throw DemoError("--customers must be between 0 and 10000000.");
    }
    if (o.invoices < 0 || o.invoices > 100'000'000) {
        throw DemoError("--invoices must be between 0 and 100000000.");
    }
    if (o.days < 1 || o.days > 36'500) {
        throw DemoError("--days must be between 1 and 36500.");
    }
    // Written as a negated range test so that NaN is refused too: every comparison with NaN is
    // false, so testing for below 0 or above 1 would let it through.
    if (!(o.void_rate >= 0.0 && o.void_rate <= 1.0)) {
        throw DemoError("The void rate must be between 0 and 1.");
    }
}

} // namespace

// Throws DemoError before any demo row is written if an option is out of range or one of the
// checked tables has rows. Dates count back from the current time, so the same seed run later
// gives a history that is moved along with the clock.
DemoSummary generate(const DemoOptions& options) {
    check_options(options);
    Random rng(options.seed);
    // Whole seconds, so that the later sums of start, offsets and delays stay whole seconds too.
    const Clock::time_point now = std::chrono::floor<seconds>(clock::now());
    const Clock::time_point start = now - std::chrono::hours(24 * options.days);

    db::DatabaseManager db;
    for (const char* table : {"products", "customers", "invoices", "sales", "inventory_history"}) {
        if (db.count_rows(table) > 0) {
            throw DemoError("The database already holds shop data (table " + std::string(table) +
                            "); demo data needs an empty data folder.");
        }
    }

    std::vector<Product> products = make_products(rng, options.products);
    std::vector<Customer> customers = make_customers(rng, options.customers);

    // The whole sales history is decided first, so each product can start with
    // enough stock for every sale that follows.
    std::vector<Invoice> invoices;
    std::vector<Line> lines;
    invoices.reserve(static_cast<size_t>(options.invoices));
    const long long span = std::chrono::duration_cast<seconds>(now - start).count();
    std::vector<long long> offsets(static_cast<size_t>(options.invoices));
    for (long long& offset : offsets) {
        // Stops at span - 1, so the latest possible sale is one second before now. One day gives a
        // span of 86400 and offsets from 0 to 86399.
        offset = rng.between(0, span - 1);
    }
    // Invoices are built and inserted in this order, so their ids rise with time, and the replay
    // below can compare each sale with the voids that are due.
    std::sort(offsets.begin(), offsets.end());
    constexpr std::array<double, 6> LINE_WEIGHTS{0.14, 0.18, 0.20, 0.18, 0.16, 0.14};
    const long long product_count = static_cast<long long>(products.size());
    for (long long offset : offsets) {
        Invoice invoice{};
        invoice.at = start + seconds(offset);
        // -1 marks a walk-in, about 60% of sales. The empty test must come first, because skewed
        // cannot pick from zero customers. Low indexes are favoured, which makes the first
        // customers the regulars.
        invoice.customer = customers.empty() || rng.chance(0.6)
                               ? -1
                               : static_cast<std::int32_t>(rng.skewed(static_cast<long long>(customers.size())));
        // Only known customers can have a delivery charge, about one in five of them.
        invoice.delivery = invoice.customer >= 0 && rng.chance(0.2) ? rng.pick(DELIVERY_CHARGES) : 0.0;
        invoice.voided = rng.chance(options.void_rate);
        double roll = rng.unit();
        int count = 1;
        // Walks the weights, taking each off the roll until the roll falls inside one. A roll of
        // 0.40 loses 0.14 and then 0.18, leaving 0.08, which is below 0.20, so the sale has 3
        // lines.
        for (double weight : LINE_WEIGHTS) {
            if (roll < weight) {
                break;
            }
            roll -= weight;
            ++count;
        }
        // Caps the 7 that rounding in the subtractions could leave, and never asks for more lines
        // than there are products. Without the second limit the search for distinct products below
        // would not end in a catalogue of, say, two.
        count = static_cast<int>(std::min<long long>({count, 6, product_count}));
        invoice.first_line = static_cast<std::uint32_t>(lines.size());
        invoice.line_count = static_cast<std::uint8_t>(count);
        for (int n = 0; n < count; ++n) {
            // A product occurs once per sale, as the point of sale merges repeats.
            std::int32_t product = 0;
            bool fresh = false;
            while (!fresh) {
                product = static_cast<std::int32_t>(rng.skewed(product_count));
                // Only this invoice's lines are compared: they are the tail of the vector from
                // first_line on.
                fresh = std::none_of(lines.begin() + invoice.first_line, lines.end(),
                                     [&](const Line& l) { return l.product == product; });
            }
            const double q = rng.unit();
            // About 60% of lines sell one piece, 25% two, 12% three to five and 3% six to twelve.
            const auto quantity = static_cast<std::int32_t>(q < 0.6 ? 1 : q < 0.85 ? 2 : q < 0.97 ? rng.between(3, 5)
                                                                                               : rng.between(6, 12));
            lines.push_back({product, quantity});
            // Adds up the whole history's demand, from which the opening stock is worked out
            // later. The index is still a popularity rank here, so sold has to move along with the
            // lines in the shuffle.
            products[static_cast<size_t>(product)].sold += quantity;
        }
        invoices.push_back(invoice);
    }
    // Popular products are the first ones of the skewed pick; spread them over the catalogue.
    {
        // Maps each popularity rank to a catalogue position. It is a permutation, so products that
        // differ within an invoice still differ after the lines are renumbered.
        std::vector<std::int32_t> order(products.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<std::int32_t>(i);
        }
        // A separate engine derived from the seed, so the shuffle takes no draws from rng.
        std::shuffle(order.begin(), order.end(), std::mt19937_64(options.seed ^ 0x5eedULL));
        for (Line& line : lines) {
            line.product = order[static_cast<size_t>(line.product)];
        }
        // The totals are moved through a second vector, because writing them in place would
        // overwrite some not yet read. If order is {2, 0, 1}, the total of rank 0 goes to product
        // 2.
        std::vector<long long> sold(products.size(), 0);
        for (size_t i = 0; i < products.size(); ++i) {
            sold[static_cast<size_t>(order[i])] = products[i].sold;
        }
        for (size_t i = 0; i < products.size(); ++i) {
            products[i].sold = sold[i];
        }
    }

    DemoSummary summary;
    sqlite3* handle = db.connection();
    // Index pages stay in memory for the whole load instead of being re-read.
    db::execute_script(handle, "PRAGMA cache_size = -262144");
    db::Transaction transaction(handle, db::Transaction::Mode::Immediate);

    // A week before the sales period. Products are created within the first day of that week, so
    // each one exists before its first sale.
    const Clock::time_point catalogue_time = start - std::chrono::hours(24 * 7);
    db::Statement insert_product(handle, "INSERT INTO products (product_name, category, buying_price, selling_price, "
                                         "quantity, created_at, is_archived) VALUES (?, ?, ?, ?, ?, ?, 0)");
    db::Statement insert_history(handle, "INSERT INTO inventory_history (product_id, product_name, old_quantity, "
                                         "new_quantity, change_amount, change_type, reference_id, notes, created_at) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Takes the new quantity from p.stock, so callers must change the stock first and pass the
    // quantity from before. A sale of 3 from 40 is logged as old 40, new 37, change -3.
    const auto history = [&](const Product& p, long long old_quantity, const char* type,
                             const std::optional<std::string>& reference, const std::optional<std::string>& notes,
                             const std::string& at) {
        insert_history.execute({p.id, p.name, old_quantity, p.stock, p.stock - old_quantity, type, reference, notes, at});
        ++summary.inventory_history;
    };
    for (size_t i = 0; i < products.size(); ++i) {
        Product& p = products[i];
        const Clock::time_point created = catalogue_time + seconds(static_cast<long long>(i % 86400));
        const std::string created_text = time_utils::utc_text(created);
        // Opening stock covers all sales, so the balance cannot go negative at any point: a target
        // of 5 with 30 sold starts at 35 and ends at 5, plus whatever voids bring back.
        p.stock = p.target_final + p.sold;
        insert_product.execute({p.name, p.category, p.buying_price, p.selling_price, p.stock, created_text});
        // Must be read before the history row is inserted, since that insert on the same
        // connection replaces the last row id.
        p.id = sqlite3_last_insert_rowid(handle);
        history(p, 0, "PRODUCT_CREATED", std::nullopt, std::nullopt, created_text);
    }
    summary.products = static_cast<long long>(products.size());

    db::Statement insert_customer(handle, "INSERT INTO customers (name, phone, email, address, notes, is_archived, "
                                          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < customers.size(); ++i) {
        Customer& c = customers[i];
        std::optional<std::string> email;
        // The draw comes before the name test, so every customer uses one draw whatever the
        // script. Only names that start with a plain capital letter get an email. The position
        // added after the name keeps emails distinct when names repeat.
        if (rng.chance(0.3) && c.name.front() >= 'A' && c.name.front() <= 'Z') {
            std::string local;
            for (char ch : c.name) {
                local += ch == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            email = local + std::to_string(i + 1) + "@example.com";
        }
        const std::optional<std::string> notes =
            rng.chance(0.05) ? std::optional<std::string>("Prefers delivery after 6 pm") : std::nullopt;
        const bool archived = rng.chance(0.03);
        insert_customer.execute({c.name, c.phone, email, c.address, notes, archived ? 1 : 0,
                                 time_utils::utc_text(catalogue_time + seconds(static_cast<long long>(i)))});
        c.id = sqlite3_last_insert_rowid(handle);
    }
    summary.customers = static_cast<long long>(customers.size());

    // The number contains the row's own id, which is known only after the insert, so it starts as
    // NULL and number_invoice fills it in straight afterwards.
    db::Statement insert_invoice(handle, "INSERT INTO invoices (invoice_number, customer_name, customer_phone, "
                                         "customer_address, total_amount, created_at, customer_id, delivery_charge) "
                                         "VALUES (NULL, ?, ?, ?, ?, ?, ?, ?)");
    db::Statement number_invoice(handle, "UPDATE invoices SET invoice_number = ? WHERE id = ?");
    db::Statement insert_item(handle, "INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, "
                                      "unit_cost, subtotal) VALUES (?, ?, ?, ?, ?, ?)");
    db::Statement insert_sale(handle, "INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price, sold_at) "
                                      "VALUES (?, ?, ?, ?, ?)");
    // The insert names no status, so this matches only if the table gives new invoices 'ACTIVE'.
    db::Statement void_update(handle, "UPDATE invoices SET status = 'VOIDED', voided_at = ?, void_reason = ? "
                                      "WHERE id = ? AND status = 'ACTIVE'");

    std::vector<long long> invoice_ids(invoices.size(), 0);
    std::vector<std::string> invoice_numbers(invoices.size());
    std::priority_queue<PendingVoid, std::vector<PendingVoid>, std::greater<>> pending;
    // Puts the quantities of all the invoice's lines back into stock, with one history row per
    // line under the invoice's number, then marks the invoice as voided. Its item and sales rows
    // stay. The invoice must already be inserted, as its id and number are looked up here.
    const auto run_void = [&](const PendingVoid& v) {
        const Invoice& invoice = invoices[v.invoice];
        const std::string at = time_utils::utc_text(v.at);
        const std::string reason(rng.pick(VOID_REASONS));
        for (std::uint32_t n = 0; n < invoice.line_count; ++n) {
            const Line& line = lines[invoice.first_line + n];
            Product& p = products[static_cast<size_t>(line.product)];
            const long long old_quantity = p.stock;
            p.stock += line.quantity;
            history(p, old_quantity, "VOID", invoice_numbers[v.invoice], "Invoice voided: " + reason, at);
        }
        void_update.execute({at, reason, invoice_ids[v.invoice]});
        ++summary.voided_invoices;
    };

    for (size_t k = 0; k < invoices.size(); ++k) {
        const Invoice& invoice = invoices[k];
        // Voids due by the time of this sale go first. Otherwise their history rows would come
        // after later sales, and the old and new quantities would not follow each other in time.
        while (!pending.empty() && pending.top().at <= invoice.at) {
            const PendingVoid v = pending.top();
            pending.pop();
            run_void(v);
        }
        const std::string at = time_utils::utc_text(invoice.at);
        double total = invoice.delivery;
        for (std::uint32_t n = 0; n < invoice.line_count; ++n) {
            const Line& line = lines[invoice.first_line + n];
            // Each line is rounded before it is added, exactly as its subtotal is below, so the
            // total equals the stored subtotals plus delivery: 2 * 84 + 8.5 + 60 = 236.5.
            total += cents(products[static_cast<size_t>(line.product)].selling_price * line.quantity);
        }
        total = cents(total);
        const Customer* customer = invoice.customer >= 0 ? &customers[static_cast<size_t>(invoice.customer)] : nullptr;
        // The customer's name, phone and address are copied into the invoice beside the id. A
        // walk-in gets a fixed name and no phone, address or id.
        insert_invoice.execute({customer ? customer->name : std::string("Walk-in Customer"),
                                customer ? customer->phone : std::nullopt, customer ? customer->address : std::nullopt,
                                total, at, customer ? db::Value(customer->id) : db::Value(), invoice.delivery});
        const long long invoice_id = sqlite3_last_insert_rowid(handle);
        const std::string number = "INV-" + time_utils::local_compact_date(invoice.at) + "-" + std::to_string(invoice_id);
        number_invoice.execute({number, invoice_id});
        invoice_ids[k] = invoice_id;
        invoice_numbers[k] = number;
        for (std::uint32_t n = 0; n < invoice.line_count; ++n) {
            const Line& line = lines[invoice.first_line + n];
            Product& p = products[static_cast<size_t>(line.product)];
            const double subtotal = cents(p.selling_price * line.quantity);
            insert_item.execute({invoice_id, p.id, line.quantity, p.selling_price, p.buying_price, subtotal});
            insert_sale.execute({invoice_id, p.id, line.quantity, subtotal, at});
            const long long old_quantity = p.stock;
            p.stock -= line.quantity;
            history(p, old_quantity, "SALE", number, std::nullopt, at);
            ++summary.invoice_items;
            ++summary.sales;
        }
        if (invoice.voided) {
            // Voided a little later, never after now.
            pending.push({std::min(now, invoice.at + seconds(rng.between(120, 6 * 3600))), k});
        }
        // Sales are in time order, so the first and last ones handled bound the period. With no
        // invoices both fields keep their initial values.
        if (k == 0) {
            summary.first_sale = at;
        }
        summary.last_sale = at;
    }
    // Voids that fall after the last sale are still waiting here and are run in the same time
    // order.
    while (!pending.empty()) {
        const PendingVoid v = pending.top();
        pending.pop();
        run_void(v);
    }
    summary.invoices = static_cast<long long>(invoices.size());

    // The stock every sale and void left, as the history ends; some products
    // taken off the shelf afterwards keep theirs.
    db::Statement final_stock(handle, "UPDATE products SET quantity = ?, is_archived = ? WHERE id = ?");
    // The product rows still hold their opening stock, because the replay changed only p.stock.
    // One update per product brings each in line with the last quantity in its history.
    for (const Product& p : products) {
        const bool archived = rng.chance(0.02);
        final_stock.execute({p.stock, archived ? 1 : 0, p.id});
        summary.archived_products += archived ? 1 : 0;
    }
    transaction.commit();

    // Statistics of the filled tables, so the planner sees their real shape.
    db::execute_script(handle, "PRAGMA analysis_limit = 1000; ANALYZE");
    applog::info(LOGGER, "[Demo] Generated " + std::to_string(summary.products) + " products, " +
                             std::to_string(summary.customers) + " customers, " + std::to_string(summary.invoices) +
                             " invoices (" + std::to_string(summary.voided_invoices) + " voided), " +
                             std::to_string(summary.sales) + " sales rows");
    return summary;
}

} // namespace tallyrook::core::demo_data
