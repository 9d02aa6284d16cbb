#!/usr/bin/perl
# Prints the keys of an NTX index file in index order, as Perl XBase reads them: one line per entry,
# the key, a tab and the record number.
use strict;
use warnings;
use XBase::Index;

my $path = shift or die "usage: ntx_keys.pl INDEX.NTX\n";
my $index = XBase::Index->new($path, type => 'C') or die XBase::Index->errstr . "\n";
$index->prepare_select or die $index->errstr . "\n";
while (my ($key, $recno) = $index->fetch) {
    print "$key\t$recno\n";
}
