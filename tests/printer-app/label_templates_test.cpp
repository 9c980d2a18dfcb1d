// The printers' template store on real files: names checked before they become paths, bodies
// written whole, bounds refused with their statuses, a new store over the same folder (a
// restarted server) finding what the last one kept, a deleted printer's templates gone with it;
// and the values programs post, whatever their names, read by name.
#include "printer-app/label_templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "printer-app/label_fields.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"

namespace inkless::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A valid label with two placeholders. Most store tests need some body to keep and compare, and do
// not look at what it says.
constexpr const char* kTemplate = R"({"text": "{product}", "qr": "{grocycode}"})";

// Every file under `folder`, as paths relative to it.
std::vector<std::string> files_under(const fs::path& folder) {
    // Throws if the folder does not exist, so it also fails a test whose store did not create its
    // folder. Directories are walked but not listed, which means an empty printer folder goes
    // unnoticed.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    }
    // Directory entries come in no fixed order, so they are sorted before a test compares them
    // with a list.
    std::ranges::sort(files);
    return files;
}

// The status of the RequestError `work` raises; 0 when it raises none.
template <class Work>
int status_of(Work&& work) {
    // Other exceptions pass through and fail the test, so a file system error cannot be mistaken
    // for a refusal. The result of the work is dropped; tests that care whether a template was new
    // call put directly.
    try {
        work();
    } catch (const RequestError& e) {
        return e.status();
    }
    return 0;
}

struct Named {
    const char* name;
    // A std::string rather than a C string, since one case has a zero byte in the middle.
    std::string text;
    bool valid;
};

// Runs one name through the check on its own and through put, get and remove, so the check and the
// store cannot drift apart.
class TemplateNames : public ::testing::TestWithParam<Named> {};

// A name that is none is refused before it becomes a path: nothing is written anywhere.
TEST_P(TemplateNames, AreCheckedBeforeTheyArePaths) {
    const Named& c = GetParam();
    EXPECT_EQ(is_template_name(c.text), c.valid);
    const TempDir dir;
    // The store's folder is one level below the temporary one, which leaves room to notice a file
    // that escaped from it.
    TemplateStore store((dir / "templates").string());
    EXPECT_EQ(status_of([&] { store.put(1, c.text, kTemplate); }), c.valid ? 0 : 400);
    if (!c.valid) {
        // Looks through the whole temporary folder and not just the store's, so a file written by
        // a name that climbs out with ".." would be found.
        EXPECT_TRUE(files_under(dir.path()).empty());
        // Reading or removing under a bad name answers as for a template that is not there; put is
        // the one that raises 400.
        EXPECT_FALSE(store.get(1, c.text));
        EXPECT_FALSE(store.remove(1, c.text));
    } else {
        // Shows the layout on disk: a folder per printer number and a file per template, here
        // printer-1/grocy.json for the first case.
        EXPECT_EQ(files_under(dir / "templates"),
                  std::vector<std::string>{"printer-1/" + c.text + ".json"});
    }
}

// The lengths sit on both sides of the limit, 64 allowed and 65 not. The name with a zero byte is
// given its length of 3, as the literal would otherwise end after "a"; code that passed it on as a
// C string would lose the rest in the same way. The bytes c3 a9 are one accented letter in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateNames,
    ::testing::Values(Named{"word", "grocy", true}, Named{"all_kinds", "Asset_tag-2", true},
                      Named{"longest", std::string(64, 'n'), true},
                      Named{"too_long", std::string(65, 'n'), false}, Named{"empty", "", false},
                      Named{"parent", "..", false}, Named{"climbs", "../state", false},
                      Named{"slash", "a/b", false}, Named{"hidden", ".hidden", false},
                      Named{"space", "a b", false}, Named{"nul", std::string("a\0b", 3), false},
                      Named{"non_ascii", "caf\xc3\xa9", false}, Named{"star", "*", false}),
    testing::CaseName());

TEST(TemplateStore, KeepsTemplatesAcrossARestart) {
    const TempDir dir;
    const std::string folder = (dir / "templates").string();
    {
        // The inner block destroys this store before the next one opens, so what the second finds
        // can only come from the files.
        TemplateStore store(folder);
        // put returns true for a new name and false when it replaced a template. The same name
        // under printer 4 counts as new, since printers do not share names.
        EXPECT_TRUE(store.put(3, "grocy", kTemplate));
        EXPECT_FALSE(store.put(3, "grocy", R"({"text": "{name}"})"));  // replaced
        EXPECT_TRUE(store.put(3, "asset", kTemplate));
        EXPECT_TRUE(store.put(4, "grocy", kTemplate));
    }
    TemplateStore again(folder);
    // The names come back sorted: asset was stored after grocy and is listed first.
    EXPECT_EQ(again.names(3), (std::vector<std::string>{"asset", "grocy"}));
    // The second body is the one that stays; replacing leaves nothing of the first.
    EXPECT_EQ(again.get(3, "grocy"), std::string(R"({"text": "{name}"})"));
    EXPECT_EQ(again.get(4, "grocy"), std::string(kTemplate));
    EXPECT_FALSE(again.get(3, "other"));
    // Written whole: no temporary file stays beside them.
    EXPECT_EQ(files_under(folder),
              (std::vector<std::string>{"printer-3/asset.json", "printer-3/grocy.json",
                                        "printer-4/grocy.json"}));
    // The mask drops the special bits and leaves the nine permission bits, which must be those of
    // the owner alone, 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_TRUE(again.remove(3, "asset"));
    // Removing a template that is already gone returns false and raises nothing.
    EXPECT_FALSE(again.remove(3, "asset"));
    // Printer 3 still has grocy at this point, so the call has something to delete, and printer 4
    // shows that it goes no further.
    again.remove_printer(3);
    EXPECT_TRUE(again.names(3).empty());
    EXPECT_EQ(again.names(4), std::vector<std::string>{"grocy"});
}

TEST(TemplateStore, RefusesPastItsBounds) {
    const TempDir dir;
    TemplateStore store((dir / "templates").string());
    // One byte past the bound is refused, and the same name is free to be used with a body of
    // exactly the bound next.
    EXPECT_EQ(status_of([&] { store.put(1, "big", std::string(kMaxTemplateBytes + 1, ' ')); }),
              413);
    // The body is nothing but spaces and is still kept: put checks its size, not whether it is a
    // label. This template takes one place in the count.
    EXPECT_EQ(status_of([&] { store.put(1, "big", std::string(kMaxTemplateBytes, ' ')); }), 0);
    // Starts at 1 because "big" already holds a place; the loop adds kMaxTemplates - 1 more and
    // fills the store exactly.
    for (std::size_t n = 1; n < kMaxTemplates; ++n)
        store.put(1, "t" + std::to_string(n), kTemplate);
    // An ASSERT, since the 409 below means nothing unless the store is full.
    ASSERT_EQ(store.names(1).size(), kMaxTemplates);
    // A full store answers 409, not the 413 of a body that is too large.
    EXPECT_EQ(status_of([&] { store.put(1, "one-more", kTemplate); }), 409);
    // One kept is replaced all the same, and another printer has its own count.
    EXPECT_EQ(status_of([&] { store.put(1, "t7", kTemplate); }), 0);
    EXPECT_EQ(status_of([&] { store.put(2, "one-more", kTemplate); }), 0);
    EXPECT_FALSE(store.get(1, "one-more"));
}

TEST(TemplateStore, WithoutAFolderKeepsNone) {
    TemplateStore store("");
    // Storing fails with 503 when there is no folder, while listing simply finds no names.
    EXPECT_EQ(status_of([&] { store.put(1, "grocy", kTemplate); }), 503);
    EXPECT_TRUE(store.names(1).empty());
    EXPECT_EQ(templates_folder_of(""), "");
    // The folder's name is the state file's whole path with ".templates" added, so it lies beside
    // that file.
    EXPECT_EQ(templates_folder_of("/var/lib/x/state.conf"), "/var/lib/x/state.conf.templates");
}

// A file someone put in the store's folder by another name, or a link, is no template.
TEST(TemplateStore, ListsItsOwnFilesAlone) {
    const TempDir dir;
    TemplateStore store((dir / "templates").string());
    // Has to come first: it creates the printer-1 folder, and an ofstream does not create folders
    // but fails without a word.
    store.put(1, "grocy", kTemplate);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the store lists the folder.
    std::ofstream(dir / "templates/printer-1/.template-abc123") << "{}";
    std::ofstream(dir / "templates/printer-1/notes.txt") << "{}";
    std::ofstream(dir / "secret") << "{}";
    // The first argument is the target and the second the link. The link's name has the form of a
    // template's, so it is the kind of file that must keep it out of the list.
    fs::create_symlink(dir / "secret", dir / "templates/printer-1/linked.json");
    EXPECT_EQ(store.names(1), std::vector<std::string>{"grocy"});
    // "linked" passes the name check, so the refusal comes when the file is opened. It is raised
    // as a system error rather than reported as a missing template.
    EXPECT_THROW(store.get(1, "linked"), std::system_error);
}

struct Values {
    const char* name;
    std::string content_type;
    std::string body;
    NamedValues values;
};

class NamedValuesRead : public ::testing::TestWithParam<Values> {};

// Unlike the label's own fields, no name is unknown here: whatever the program sends is read as a
// value.
TEST_P(NamedValuesRead, WhateverTheirNames) {
    const Values& c = GetParam();
    EXPECT_EQ(read_named_values(c.content_type, c.body), c.values);
}

// Nested names are flattened with dots: details[product][name] in a form and the nested JSON
// objects both give details.product.name, and list items get their index, as in tags.0. Numbers
// and booleans become their text, while null and an empty field become an empty value that is
// still present. An empty body without a content type gives no values instead of a 415.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedValuesRead,
    ::testing::Values(
        Values{"form",
               "application/x-www-form-urlencoded",
               "product=Milk+1%25&grocycode=grcy%3Ap%3A12&due_date=",
               {{"product", "Milk 1%"}, {"grocycode", "grcy:p:12"}, {"due_date", ""}}},
        Values{"form_nested",
               "application/x-www-form-urlencoded",
               "details[product][name]=Milk&stock_entry[amount]=2",
               {{"details.product.name", "Milk"}, {"stock_entry.amount", "2"}}},
        Values{"multipart",
               "multipart/form-data; boundary=B",
               "--B\r\nContent-Disposition: form-data; name=\"tag\"\r\n\r\nA-12\r\n--B--\r\n",
               {{"tag", "A-12"}}},
        Values{"json_in_order",
               "application/json",
               R"({"product": "Milk", "amount": 2.5, "open": false, "note": null,
                   "details": {"product": {"id": 12, "name": "Milk"}}, "tags": ["a", "b"]})",
               {{"product", "Milk"},
                {"amount", "2.5"},
                {"open", "false"},
                {"note", ""},
                {"details.product.id", "12"},
                {"details.product.name", "Milk"},
                {"tags.0", "a"},
                {"tags.1", "b"}}},
        Values{"empty_body", "", "", {}}),
    testing::CaseName());

// label_fields_test.cpp has a struct of the same name; both are in unnamed namespaces, so the two
// do not clash when linked into one program.
struct Refused {
    const char* name;
    std::string content_type;
    std::string body;
    int status;
    std::string says;
};

class NamedValuesRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(NamedValuesRefused, WithStatusAndMessage) {
    const Refused& c = GetParam();
    try {
        read_named_values(c.content_type, c.body);
        FAIL() << "read";
    } catch (const RequestError& e) {
        EXPECT_EQ(e.status(), c.status);
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
}

// Gives each value a name of its own, so the count holds even if equal names were merged: for 3 it
// returns v0=1&v1=1&v2=1& with the last separator left on.
std::string many_values(std::size_t n) {
    std::string body;
    for (std::size_t i = 0; i < n; ++i) body += "v" + std::to_string(i) + "=1&";
    return body;
}

// In too_deep the object and its 17 lists make 18 levels, past the 16 allowed. The brackets are
// balanced, so the depth is the one thing to refuse in it, unlike not_json, which breaks off in
// the middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedValuesRefused,
    ::testing::Values(Refused{"too_many", "application/x-www-form-urlencoded",
                              many_values(kMaxNamedValues + 1), 413, "more than 4096 values"},
                      Refused{"too_deep", "application/json",
                              "{\"a\":" + std::string(17, '[') + std::string(17, ']') + "}", 400,
                              "nests deeper than 16"},
                      Refused{"not_an_object", "application/json", "[1, 2]", 400,
                              "object of values"},
                      Refused{"not_json", "application/json", "{\"a\": ", 400, "cannot be read"},
                      Refused{"unknown_type", "text/plain", "a=1", 415, "form-encoded"}),
    testing::CaseName());

TEST(FilledTemplate, NamesTheValueMissing) {
    // {n} is left out of the placeholders, which are listed without braces in the order they
    // occur, so a program is not asked to supply the label's number.
    const LabelTemplate read =
        read_stored_template(R"({"text": ["{product}", "Box {n}"], "qr": "{grocycode}"})");
    EXPECT_EQ(read.placeholders, (std::vector<std::string>{"product", "grocycode"}));
    // The value x matches no placeholder and is ignored, so a program may post more than the
    // template uses.
    const LabelRequest filled =
        filled_template(read, {{"product", "Milk"}, {"grocycode", "grcy:p:12"}, {"x", "y"}});
    // The list of two texts and the qr make three elements; an ASSERT, as the lines below index
    // them.
    ASSERT_EQ(filled.elements.size(), 3u);
    EXPECT_EQ(filled.elements[0].value, "Milk");
    EXPECT_EQ(filled.elements[1].value, "Box {n}");  // the numbering's, filled when made
    EXPECT_EQ(filled.elements[2].value, "grcy:p:12");
    try {
        // The product is given and the grocycode is not, so the template cannot be filled and the
        // message has to name the one that is missing, in its braces.
        filled_template(read, {{"product", "Milk"}});
        FAIL() << "filled";
    } catch (const RequestError& e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_NE(std::string(e.what()).find("{grocycode}"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace inkless::app
