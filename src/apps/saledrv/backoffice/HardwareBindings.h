#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The hardware setup page without windows (THardware) and the fuel-pump page (TFuelPumps) on the
// started till: Show makes the object and loads it, Close saves and drops it; the other operations
// need it shown. Devices are named Scanner, Scale, Stub, Rear, EFTPOS.
void BindHardware(SaleDriver &driver, DriverTill &till);

} // namespace norvik
