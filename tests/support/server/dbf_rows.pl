#!/usr/bin/perl
# Prints a DBF table as Perl XBase reads it: the field names joined by tabs, then one line per
# record: "*" (deleted) or " ", a tab, and the values joined by tabs (trailing blanks removed).
use strict;
use warnings;
use XBase;

my $path = shift or die "usage: dbf_rows.pl TABLE\n";
my $table = XBase->new(name => $path, ignorememo => 1) or die XBase->errstr . "\n";
print join("\t", $table->field_names), "\n";
for my $n (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($n);
    die $table->errstr . "\n" unless defined $deleted;
    for (@values) {
        $_ = '' unless defined $_;
        s/\s+$//;
    }
    print(($deleted ? '*' : ' '), "\t", join("\t", @values), "\n");
}
$table->close;
