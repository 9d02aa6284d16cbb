#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TPosMain;

// The terminal's devices without windows: their settings (TStore.ScalePort, ScaleBaud, ScaleMode,
// ScaleCommsMode, RearD, RearPort, RearType, RearBaud), the scale of the till's modules (ScaleReader), the
// customer display as its mirror form holds it (TfRearDisplay; the display is made on first use over
// the till's settings) and the tare dialog's Weigh and Tare (TfTareWeight) over the print-job
// component, its weight from the controller's weight request.
void BindDevices(SaleDriver &driver, DriverTill &till, TPosMain &controller);

} // namespace norvik
