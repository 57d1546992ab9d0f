// How much a page from a service may make the HTML view do. The view's layout grows fast with
// what a page holds: tables inside tables double it with every level, and elements nested deep,
// tables of many cells, long style sheets and megabytes of text each hold the window for seconds
// to minutes, from a page of a few hundred bytes up. A page is therefore read by the program
// first and handed to the view in a form of its own, laid out as HTML up to the first place
// where it crosses one of the bounds below; what follows is shown as plain text, and text beyond
// the page's length bound is not shown.
#pragma once

#include <QString>
#include <QStringView>

// Characters of a page that are shown at all; a character inside tables counts as the cells do.
constexpr qsizetype kPageMaxChars = 128 * 1024;
// Characters of the page's style sheets together: the view matches every rule against every
// element. What follows is dropped.
constexpr qsizetype kPageMaxStyleChars = 8 * 1024;
// What matching the page's style rules against its elements may cost, in units of about 10 ns
// (a rule against an element counts 50, each step of a selector beyond its last 1 for each
// ancestor): rules beyond it are dropped.
constexpr double kPageMaxStyleCost = 2e7;
// Elements inside one another.
constexpr int kPageMaxDepth = 64;
// Tables inside one another.
constexpr int kPageMaxTableDepth = 6;
// Cells of all the tables of a page (each table counted as its rows times its most columns);
// the view lays out what lies inside n tables about 2^(n-1) times, so a cell there counts so
// many times.
constexpr qsizetype kPageMaxTableCells = 2000;

struct CBoundedPage {
    QString html;       // the page as the view lays it out: every element closed explicitly
    QString plainText;  // what follows the first bound the page crosses, as plain text
    QString crossed;    // the bound crossed, for the log; empty when the page is within all
};

// The page, in the program's own form, up to the first bound it crosses.
CBoundedPage BoundPage(QStringView page);
