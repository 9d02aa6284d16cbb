#!/usr/bin/perl
# Independent DBF reader and writer for the interop tests, over Perl XBase.
#   dump PATH         the table in the form dbf_peer.py prints
#   write PATH INPUT  creates a dBase III table from INPUT (the same form)
use strict;
use warnings;
use XBase;

sub hexof { return unpack('H*', defined $_[0] ? $_[0] : ''); }

sub dump_table {
    my ($path) = @_;
    # dBase III ends a memo at its first 0x1A (XBase's own guess between one and two end bytes looks
    # for the pair block by block and so misses a pair that straddles two blocks).
    my $t = XBase->new(name => $path, memosep => "\x1a") or die XBase->errstr;
    my @names = $t->field_names;
    my @types = $t->field_types;
    my @lengths = $t->field_lengths;
    my @decimals = $t->field_decimals;
    my @specs;
    for my $i (0 .. $#names) {
        push @specs, join(';', uc $names[$i], uc $types[$i], $lengths[$i], $decimals[$i] || 0);
    }
    print join('|', @specs), "\n";
    for my $n (0 .. $t->last_record) {
        my ($deleted, @values) = $t->get_record($n);
        die $t->errstr unless defined $deleted;
        my @out = ($deleted ? '*' : ' ');
        for my $i (0 .. $#names) {
            my $v = $values[$i];
            my $type = uc $types[$i];
            if (!defined $v || ($type ne 'C' && $type ne 'M' && $v eq '')) {
                $v = '';
            } elsif ($type eq 'C') {
                $v =~ s/ +$//;
            } elsif ($type eq 'N') {
                $v = sprintf('%.*f', $decimals[$i] || 0, $v);
            } elsif ($type eq 'L') {
                $v = $v ? 'T' : 'F';
            }
            push @out, hexof($v);
        }
        print join("\t", @out), "\n";
    }
    $t->close;
}

sub write_table {
    my ($path, $input) = @_;
    open(my $in, '<', $input) or die "$input: $!";
    binmode $in;
    my $first = <$in>;
    chomp $first;
    my (@names, @types, @lengths, @decimals);
    for my $spec (split /\|/, $first) {
        my ($n, $t, $l, $d) = split /;/, $spec;
        push @names, $n;
        push @types, $t;
        push @lengths, $l;
        push @decimals, $d;
    }
    my $t = XBase->create(name => $path, version => 3, field_names => \@names,
        field_types => \@types, field_lengths => \@lengths, field_decimals => \@decimals)
        or die XBase->errstr;
    my $n = 0;
    while (my $line = <$in>) {
        chomp $line;
        next if $line eq '';
        my ($flag, @fields) = split /\t/, $line, -1;
        my @values;
        for my $i (0 .. $#names) {
            my $v = pack('H*', $fields[$i]);
            $v = undef if $v eq '' && $types[$i] ne 'C' && $types[$i] ne 'M';
            $v = ($v eq 'T' ? 1 : 0) if defined $v && $types[$i] eq 'L';
            push @values, $v;
        }
        $t->set_record($n, @values) or die $t->errstr;
        $t->delete_record($n) if $flag eq '*';
        $n++;
    }
    $t->close;
}

if ($ARGV[0] eq 'dump') {
    dump_table($ARGV[1]);
} else {
    write_table($ARGV[1], $ARGV[2]);
}
