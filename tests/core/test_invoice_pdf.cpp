/*
 * Renders invoices to PDF files and judges them by what a reader gets back: extracted text,
 * document properties, page counts and the pixels of rendered pages. The fixture gives each test
 * its own folder, time zone and currency sign, builds sample headers and item lines, and writes
 * the PDF through render. Further tests cover saving, temporary files, opening a viewer and
 * delayed deletion. Font folder, viewer hook, environment and file-size limit are shared state
 * outside a single test, so they are put back by TearDown or by scoped objects.
 */
#include "documents/invoice_pdf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "documents/image.h"
#include "documents/pdf.h"
#include "pdf_reader.h"
#include "platform/desktop.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace inv = tallyrook::core::invoice_pdf;
namespace pdf = tallyrook::core::pdf;
namespace platform = tallyrook::core::platform;
namespace records = tallyrook::core::records;
namespace img = tallyrook::core::image;
namespace text = tallyrook::core::text;
using tallyrook::test::lines_with;
using tallyrook::test::pdf_info;
using tallyrook::test::pdf_page_count;
using tallyrook::test::pdf_pages_text;
using tallyrook::test::pdf_text;
using tallyrook::test::ScopedEnv;
using tallyrook::test::TempDataDir;

namespace {

const std::string BENGALI_NAME = "পাঞ্জাবি কুর্তা";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Pixels clearly red (the VOID stamp's colour, however faint).
int reddish_pixels(const img::Image& page) {
    int count = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const auto* px = page.pixel(x, y);
            // Adds 1 when red exceeds both other channels by more than 15. White and grey have
            // equal channels and never count; a faint (255, 230, 230) does, while (255, 245, 245)
            // does not.
            count += px[0] > px[1] + 15 && px[0] > px[2] + 15;
        }
    }
    return count;
}

class InvoicePdf : public ::testing::Test {
protected:
    TempDataDir dir;
    // Must come after dir, whose path it uses: members are built in order of declaration. It sends
    // temporary invoices into the test's own folder.
    ScopedEnv tmpdir{"TMPDIR", (dir.path()).string()};
    // The invoice date is the local day: the shop is in Dhaka, six hours east.
    tallyrook::test::ScopedZone zone{"Asia/Dhaka"};

    void SetUp() override { tallyrook::core::currency::set_currency_symbol("\u09F3"); }
    // Both settings outlive the fixture object, so a test that changes them would otherwise affect
    // the ones that run after it.
    void TearDown() override {
        pdf::set_font_dir(std::nullopt);
        platform::set_open_hook({});
    }

    // The total already includes the delivery charge: 550 with 50 leaves a sub total of 500.
    static records::InvoiceHeader header(double total, double delivery) {
        records::InvoiceHeader h;
        h.id = 7;
        h.invoice_number = "INV-20260524-7";
        h.customer_name = "রহিম উদ্দিন";
        h.customer_phone = "+880 1711-000000";
        h.customer_address = "ধানমন্ডি, ঢাকা";
        h.total_amount = total;
        h.delivery_charge = delivery;
        // Still the 23rd in UTC, already the 24th in Dhaka.
        h.created_at = "2026-05-23 20:15:00";
        return h;
    }

    // Each line is 2 x 125 = 250, so two lines make 500 and sixty make 15000, the sums that tests
    // on amounts pass to header. Odd indexes get a numbered name counted from 1: index 1 becomes
    // "Cotton Saree 2", and the last of sixty is "Cotton Saree 60".
    static std::vector<records::InvoiceLine> lines(int count) {
        std::vector<records::InvoiceLine> out;
        for (int i = 0; i < count; ++i) {
            records::InvoiceLine line;
            line.product_name = i % 2 == 0 ? BENGALI_NAME : "Cotton Saree " + std::to_string(i + 1);
            line.quantity = 2;
            line.unit_price = 125.0;
            line.subtotal = 250.0;
            out.push_back(line);
        }
        return out;
    }

    // Writes to the same name unless told otherwise, so a test that compares two documents has to
    // give each its own name.
    fs::path render(const records::InvoiceHeader& h, const std::vector<records::InvoiceLine>& items,
                    const std::optional<tallyrook::core::config::CompanyInfo>& company = std::nullopt,
                    const std::string& name = "invoice.pdf") {
        const fs::path path = dir.path() / name;
        inv::generate_invoice_pdf(h, items, path, company);
        return path;
    }
};

TEST_F(InvoicePdf, TotalsStackWithDeliveryAndMastheadMatchTheTotal) {
    const fs::path path = render(header(550, 50), lines(2));
    // Layout mode keeps a label and its amount on one line, which the row checks below depend on.
    const std::string layout = pdf_text(path, true);
    EXPECT_EQ(lines_with(layout, "Sub Total"), std::vector<std::string>{"Sub Total ৳500.00"}) << layout;
    EXPECT_EQ(lines_with(layout, "Delivery Charge"), std::vector<std::string>{"Delivery Charge ৳50.00"});
    // The masthead amount and the Total row both print the grand total.
    EXPECT_EQ(lines_with(layout, "৳550.00").size(), 2u) << layout;
    const auto total_row = lines_with(layout, "Total ");
    ASSERT_FALSE(total_row.empty());
    EXPECT_TRUE(contains(layout, "Total Due")) << layout;
    bool found = false;
    // Plain extraction must yield at least one line with nothing but the grand total; trimming
    // removes the blanks that would spoil the exact comparison.
    for (const auto& line : tallyrook::test::split_lines(pdf_text(path, false))) {
        found = found || text::trim(line) == "৳550.00";
    }
    EXPECT_TRUE(found);
}

TEST_F(InvoicePdf, NoDeliveryChargePrintsOnlyTheTotalRow) {
    const fs::path path = render(header(500, 0), lines(2));
    const std::string layout = pdf_text(path, true);
    EXPECT_FALSE(contains(layout, "Sub Total"));
    EXPECT_FALSE(contains(layout, "Delivery Charge"));
    // The amount still appears twice, in the masthead and in the Total row.
    EXPECT_EQ(lines_with(layout, "৳500.00").size(), 2u) << layout;
}

TEST_F(InvoicePdf, BengaliTextAndTakaSignComeBackExactly) {
    const fs::path path = render(header(550, 50), lines(2));
    const std::string plain = pdf_text(path, false);
    // The date comes from 20:15 UTC on 23 May, which is 02:15 on 24 May in Dhaka; a date taken
    // from UTC would read May 23.
    for (const std::string& expected : {BENGALI_NAME, std::string("রহিম উদ্দিন"), std::string("ধানমন্ডি, ঢাকা"),
                                         std::string("৳125.00"), std::string("৳250.00"),
                                         std::string("Invoice# INV-20260524-7"), std::string("May 24, 2026")}) {
        EXPECT_TRUE(contains(plain, expected)) << expected << "\n" << plain;
    }
    EXPECT_EQ(pdf_info(path, "Title"), "Invoice INV-20260524-7");
    EXPECT_EQ(pdf_info(path, "Author"), "Tallyrook");
    EXPECT_EQ(pdf_info(path, "Subject"), "Customer Invoice");
    EXPECT_EQ(pdf_info(path, "Creator"), "Tallyrook Inventory Management System");
}

TEST_F(InvoicePdf, ManyItemsRunOverPagesWithHeaderRowsAndTrueFooters) {
    const fs::path path = render(header(15000, 0), lines(60));
    const int pages = pdf_page_count(path);
    // Three pages guarantee at least one that is neither first nor last.
    ASSERT_GE(pages, 3);
    const auto texts = pdf_pages_text(path, true);
    ASSERT_EQ(static_cast<int>(texts.size()), pages);
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i + 1);
        const std::string& page = texts[static_cast<size_t>(i)];
        // Even the first page has to name the final number of pages, which depends on how all the
        // items were laid out.
        EXPECT_TRUE(contains(page, "Page " + std::to_string(i + 1) + " of " + std::to_string(pages))) << page;
        EXPECT_TRUE(contains(page, "Generated: "));
        // The column headings are required only where item rows stand, since the end of the
        // invoice may spill onto a page without any. Every second item is a "Cotton Saree", so
        // that name serves as the sign of item rows.
        if (contains(page, "Cotton Saree")) {
            EXPECT_TRUE(contains(page, "Item & Description")) << page;
        }
    }
    EXPECT_TRUE(contains(texts.back(), "Thank you for your business!"));
    // The last item must survive the page breaks.
    EXPECT_TRUE(contains(pdf_text(path), "Cotton Saree 60"));
}

TEST_F(InvoicePdf, VoidStampOnlyWhenAskedAndOnEveryPage) {
    auto company = inv::default_company();
    const fs::path plain = render(header(15000, 0), lines(60), company, "plain.pdf");
    // Given in lower case, but expected on the page as "VOID".
    company.watermark = "void";
    const fs::path voided = render(header(15000, 0), lines(60), company, "void.pdf");

    EXPECT_FALSE(contains(pdf_text(plain), "VOID"));
    const auto void_pages = pdf_pages_text(voided);
    // Equal page counts show that the stamp lies over the content and does not push it onto
    // further pages.
    ASSERT_EQ(static_cast<int>(void_pages.size()), pdf_page_count(plain));
    for (size_t i = 0; i < void_pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(contains(void_pages[i], "VOID"));
        const int page = static_cast<int>(i) + 1;
        // The unstamped page has to be free of red, or the count on the stamped one would prove
        // nothing. Pages are counted from 1, and 30 dots per inch are enough for counting colour.
        EXPECT_EQ(reddish_pixels(tallyrook::test::render_page(plain, page, 30)), 0);
        EXPECT_GT(reddish_pixels(tallyrook::test::render_page(voided, page, 30)), 100);
    }
}

TEST_F(InvoicePdf, DegradedFontsStillWriteAReadableInvoice) {
    // Which font stands in for Helvetica is the machine's; what the reader
    // gets is not: one page that opens, every Latin word and figure, and each
    // Bengali letter cluster and the Taka sign marked as a "?".
    pdf::set_font_dir(dir.path() / "missing-fonts");
    // The font folder does not exist, so the usual fonts cannot be loaded; TearDown restores the
    // setting.
    const fs::path path = render(header(550, 50), lines(3));
    EXPECT_EQ(pdf_page_count(path), 1);
    const std::string layout = pdf_text(path, true);
    EXPECT_TRUE(contains(layout, "INVOICE")) << layout;
    // The figures stay readable; only the currency sign in front of them turns into "?".
    EXPECT_EQ(lines_with(layout, "Sub Total"), std::vector<std::string>{"Sub Total ?500.00"}) << layout;
    EXPECT_EQ(lines_with(layout, "Delivery Charge"), std::vector<std::string>{"Delivery Charge ?50.00"});
    EXPECT_TRUE(contains(layout, "Cotton Saree 2"));
    EXPECT_TRUE(contains(layout, "Invoice# INV-20260524-7")) << layout;
    EXPECT_TRUE(contains(layout, "Page 1 of 1"));
    // The item rows with their figures; পা ঞ্জা বি, কু র্তা as "??? ??".
    EXPECT_EQ(lines_with(layout, "?125.00"),
              (std::vector<std::string>{"1 ??? ?? 2 ?125.00 ?250.00", "2 Cotton Saree 2 2 ?125.00 ?250.00",
                                        "3 ??? ?? 2 ?125.00 ?250.00"}))
        << layout;
    // The customer: র হি ম, উ দ্দি ন.
    EXPECT_EQ(lines_with(layout, "??? ???"), std::vector<std::string>{"??? ???"}) << layout;
    EXPECT_TRUE(contains(layout, "+880 1711-000000")) << layout;
    // A substitute font has to be embedded as well, so that the file does not depend on the fonts
    // of the machine that opens it.
    tallyrook::test::expect_fonts_embedded(path);
}

TEST_F(InvoicePdf, CompanyDetailsPrintOnlyWhatIsThere) {
    auto company = inv::default_company();
    company.website = "";
    // Blanks alone count as no number, so the label must vanish along with the value.
    company.abn = "   ";
    std::string layout = pdf_text(render(header(10, 0), lines(1), company, "a.pdf"), true);
    EXPECT_FALSE(contains(layout, "Trade License"));
    EXPECT_TRUE(contains(layout, "sales@example.com"));
    EXPECT_TRUE(contains(layout, "123 Commerce Street, Business City"));

    company.website = "www.shop.example";
    // The surrounding blanks must be trimmed: the line is expected to read "BIN: BIN-42" with a
    // single space.
    company.abn = "  BIN-42 ";
    layout = pdf_text(render(header(10, 0), lines(1), company, "b.pdf"), true);
    const auto reg = lines_with(layout, "Trade License");
    ASSERT_EQ(reg.size(), 1u);
    // The masthead's right block may share the layout line.
    EXPECT_EQ(reg[0].rfind("Trade License / BIN: BIN-42 ", 0), 0u) << reg[0];
    EXPECT_EQ(lines_with(layout, "www.shop.example"), std::vector<std::string>{"www.shop.example"});
}

TEST_F(InvoicePdf, CompanyNameTooLongForTwoLinesEndsInAnEllipsis) {
    auto company = inv::default_company();
    std::string name;
    // Thirty words are far more than two lines can hold, so the cut has to fall somewhere inside
    // the name.
    for (int i = 1; i <= 30; ++i) {
        name += "Word" + std::to_string(i) + " ";
    }
    company.name = name;
    const std::string plain = pdf_text(render(header(10, 0), lines(1), company));
    const auto ellipsis = lines_with(plain, "\u2026");
    ASSERT_EQ(ellipsis.size(), 1u) << plain;
    // The trailing space keeps "Word10" and its like from matching.
    EXPECT_TRUE(contains(plain, "Word1 "));
    EXPECT_FALSE(contains(plain, "Word30"));
    // The ellipsis follows the last word directly, trailing spaces removed.
    EXPECT_NE(ellipsis[0].find("\u2026"), std::string::npos);
    EXPECT_NE(ellipsis[0][ellipsis[0].find("\u2026") - 1], ' ');
}

TEST_F(InvoicePdf, MissingProductAndMissingNumberAndWalkInCustomer) {
    records::InvoiceHeader h = header(10, 0);
    // Mixes absent, empty and blank fields, because each kind has to lead to the fallback text
    // rather than to an error or a gap.
    h.invoice_number.reset();
    h.customer_name = "";
    h.customer_phone = "  ";
    h.customer_address.reset();
    h.created_at = "";
    std::vector<records::InvoiceLine> items = lines(1);
    items[0].product_name.reset();
    const fs::path path = render(h, items);
    const std::string plain = pdf_text(path);
    EXPECT_TRUE(contains(plain, "Unknown"));
    EXPECT_TRUE(contains(plain, "Walk-in Customer"));
    // Plain extraction would join a line ending in "-" to the next one.
    const auto number = lines_with(pdf_text(path, true), "Invoice#");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_TRUE(number[0].ends_with("Invoice# -")) << number[0];
    // The document title uses the same dash as the page when there is no number.
    EXPECT_EQ(pdf_info(path, "Title"), "Invoice -");
}

TEST_F(InvoicePdf, LogoIsDrawnInItsBox) {
    struct Case {
        int w, h;
        double mm_w, mm_h;
    };
    // Only the proportions matter, not the pixel count. 600x200 fills the width of 46 and is 46 /
    // 3 high. 500x200 would be 18.4 high at that width, so the height of 17 decides and gives 17 x
    // 2.5 = 42.5. The square logo gets 22 by 22, and the tiny 40x10 is enlarged to 46 by 11.5.
    const std::vector<Case> cases = {{600, 200, 46, 46.0 / 3}, {500, 200, 42.5, 17}, {200, 200, 22, 22},
                                     {40, 10, 46, 11.5}};
    constexpr int DPI = 150;
    // At 150 dots per inch a millimetre is about 5.9 pixels, so the tolerance of 0.5 mm below
    // allows roughly three pixels.
    const double k = tallyrook::test::px_per_mm(DPI);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto [w, h] = inv::logo_draw_size(c.w, c.h);
        EXPECT_NEAR(w, c.mm_w, 1e-9);
        EXPECT_NEAR(h, c.mm_h, 1e-9);

        img::Image logo;
        logo.width = c.w;
        logo.height = c.h;
        // Four bytes per pixel; the cast comes first so that the product is computed in size_t
        // rather than int.
        logo.rgba.assign(static_cast<size_t>(c.w) * c.h * 4, 0);
        // Sets only green and alpha, giving an opaque pure green that the search below can tell
        // from the rest of the page.
        for (size_t i = 0; i < logo.rgba.size(); i += 4) {
            logo.rgba[i + 1] = 255;
            logo.rgba[i + 3] = 255;
        }
        const fs::path png = dir.path() / "logo.png";
        img::write_png(logo, png);
        auto company = inv::default_company();
        company.logo_path = png;
        const auto page = tallyrook::test::render_page(render(header(10, 0), lines(1), company), 1, DPI);
        // The bounds start inside out, so the first green pixel sets all four. If none is found,
        // right stays -1.
        int left = page.width, right = -1, top = page.height, bottom = -1;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const auto* px = page.pixel(x, y);
                // Thresholds instead of exact values leave room for edge pixels blended while
                // scaling.
                if (px[1] > 200 && px[0] < 60 && px[2] < 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // Stops here when no logo was drawn, since the starting bounds would give meaningless
        // measurements.
        ASSERT_GE(right, 0);
        // The left and top edges stay at 18 mm and 16 mm whatever the size of the logo.
        EXPECT_NEAR(left / k, 18, 0.5);
        EXPECT_NEAR(top / k, 16, 0.5);
        // Both end pixels belong to the logo, hence the + 1.
        EXPECT_NEAR((right - left + 1) / k, c.mm_w, 0.5);
        EXPECT_NEAR((bottom - top + 1) / k, c.mm_h, 0.5);
    }
}

TEST_F(InvoicePdf, UnreadableLogoIsLeftOut) {
    auto company = inv::default_company();
    company.logo_path = dir.path() / "logo.png";
    // The file exists but cannot be decoded. The invoice must still be written, with the company
    // name in it.
    tallyrook::test::write_file(*company.logo_path, "not an image");
    EXPECT_TRUE(contains(pdf_text(render(header(10, 0), lines(1), company)), "Tallyrook Co."));
}

TEST_F(InvoicePdf, SavingReplacesTheFileWholeAndLeavesNoTemporaries) {
    const fs::path out = dir.path() / "saved" / "invoice.pdf";
    fs::create_directories(out.parent_path());
    // An existing file makes this a replacement; the page count below shows that the result is a
    // valid PDF and not the old text.
    tallyrook::test::write_file(out, "old content");
    inv::generate_invoice_pdf(header(10, 0), lines(1), out);
    EXPECT_EQ(pdf_page_count(out), 1);
    // Exactly one entry in the folder means that no helper file was left beside the invoice.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator{}), 1);

    EXPECT_ANY_THROW(inv::generate_invoice_pdf(header(10, 0), lines(1), dir.path() / "no-such-dir" / "x.pdf"));
    // Saving must fail for a missing folder instead of creating it.
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));
}

TEST_F(InvoicePdf, TemporaryFileIsNamedAfterTheInvoiceNumber) {
    struct Case {
        std::optional<std::string> number;
        std::string prefix;
    };
    // Hyphens and spaces become underscores: "INV 2026-x" gives "INV_2026_x". An absent and an
    // empty number both fall back to "invoice".
    const std::vector<Case> cases = {{"INV-20260524-7", "tallyrook_INV_20260524_7_"},
                                     {std::nullopt, "tallyrook_invoice_"},
                                     {"", "tallyrook_invoice_"},
                                     {"INV 2026-x", "tallyrook_INV_2026_x_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        records::InvoiceHeader h = header(10, 0);
        h.invoice_number = c.number;
        const fs::path path = inv::generate_temp_invoice_pdf(h, lines(1));
        // The fixture points TMPDIR at this folder.
        EXPECT_EQ(path.parent_path(), dir.path());
        const std::string name = path.filename().string();
        EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
        // The 4 stands for ".pdf", so the name must have at least one more character between
        // prefix and extension.
        EXPECT_GT(name.size(), c.prefix.size() + 4);
        EXPECT_EQ(path.extension(), ".pdf");
        EXPECT_EQ(pdf_page_count(path), 1);
        fs::remove(path);
    }
    // Two invoices with the same number never share a file.
    const fs::path a = inv::generate_temp_invoice_pdf(header(10, 0), lines(1));
    const fs::path b = inv::generate_temp_invoice_pdf(header(10, 0), lines(1));
    EXPECT_NE(a, b);
}

// A file-size limit makes writing the document fail after its file was created.
class FileSizeLimit {
public:
    // The signal has to be ignored before the limit is lowered: by default SIGXFSZ ends the
    // process, while an ignored one lets the write fail with an error that the code can handle.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the limit is lifted while the signal is still ignored, so no
    // write in between can end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    // A copy would restore limit and handler a second time, possibly while another object still
    // relies on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST_F(InvoicePdf, FailedTemporaryInvoiceLeavesNoFile) {
    const fs::path folder = dir.path() / "tmp";
    fs::create_directories(folder);
    // Overrides the fixture's TMPDIR with a folder of its own, so the check for emptiness sees
    // nothing but what this call left behind.
    ScopedEnv tmp("TMPDIR", folder.string());
    {
        // The limit applies to the whole process, log and test output files included, so it is
        // kept to this small block.
        FileSizeLimit limit(2048);
        EXPECT_ANY_THROW(inv::generate_temp_invoice_pdf(header(10, 0), lines(5)));
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(InvoicePdf, ViewerRequestGoesThroughTheHook) {
    std::vector<fs::path> opened;
    // The hook holds opened by reference. It is replaced further down, before that vector goes out
    // of scope.
    platform::set_open_hook([&](const fs::path& file) {
        opened.push_back(file);
        return true;
    });
    const fs::path path = inv::generate_temp_invoice_pdf(header(10, 0), lines(1));
    inv::open_pdf_in_viewer(path);
    // The viewer must be asked exactly once, with the very path that was passed in.
    EXPECT_EQ(opened, std::vector<fs::path>{path});

    // A failing hook is swallowed: opening never throws.
    platform::set_open_hook([](const fs::path&) -> bool { throw std::runtime_error("no viewer"); });
    EXPECT_NO_THROW(inv::open_pdf_in_viewer(path));
}

TEST_F(InvoicePdf, CleanupDeletesTheFileLater) {
    const fs::path path = inv::generate_temp_invoice_pdf(header(10, 0), lines(1));
    // Never created, so its cleanup finds nothing to delete; that must not disturb the test or the
    // cleanup of the real file.
    const fs::path gone = dir.path() / "already-gone.pdf";
    inv::schedule_temp_cleanup(gone, 0.0);
    inv::schedule_temp_cleanup(path, 0.05);
    // The call returns before the delay; wait for the background deletion.
    for (int i = 0; i < 400 && fs::exists(path); ++i) {
        // Polls up to 400 times every 25 ms, about ten seconds at most, and stops as soon as the
        // file is gone. A slow machine gets its time without making the normal run wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
